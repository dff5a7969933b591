// Handling of the six termination signals: each ends the run with its own
// error number (9 to 14) and a failure report without line number.
#pragma once

#include <signal.h>

namespace optcomb {

// The signals the tool handles, in the order of their error numbers 9 to 14.
inline constexpr int kHandledSignals[] = {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT};

// The set of those signals, for blocking them while a step must not be cut.
inline sigset_t handled_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : kHandledSignals) sigaddset(&set, signo);
    return set;
}

// The error number a handled signal produces, or 0 for signals left alone.
int signal_error_number(int signo);

// Installs the handlers on an alternate stack (so that an exhausted stack is
// still reported) and ignores SIGPIPE and SIGXFSZ.  Called once at start-up.
void install_signal_handling();

}  // namespace optcomb
