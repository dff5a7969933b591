// Handling of the termination signals of the error table: each ends the run
// with its own error number and a failure report without line number.
#pragma once

#include <signal.h>

#include "exit/error_numbers.h"

namespace optcomb {

// The set of the handled signals, for blocking them while a step must not be cut.
inline sigset_t handled_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.signo != 0) sigaddset(&set, kind.signo);
    return set;
}

// Installs the handlers on an alternate stack (so that an exhausted stack is
// still reported) and ignores SIGPIPE and SIGXFSZ.  Called once at start-up.
void install_signal_handling();

}  // namespace optcomb
