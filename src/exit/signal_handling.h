// The signals that end a run: those of the error table end it with their own
// error number and a failure report; every other signal whose default action
// ends the process ends it by that action, after the same exit steps.
#pragma once

#include <signal.h>

#include "exit/error_numbers.h"

namespace optcomb {

// The signals a run catches: those of the error table, and the others whose
// default action ends the process (hang-up, quit, the user, timer and
// real-time signals, the processor-time limit, a bus error, ...).  Not
// SIGKILL and SIGSTOP, which cannot be caught, nor SIGPIPE and SIGXFSZ,
// which are ignored.  For blocking them while a step must not be cut.
sigset_t ending_signal_set();

// The signal mask the run started with, under which the ending signals are
// let in: for waits that a signal may cut short.  Async-signal-safe.
sigset_t waiting_signal_mask();

// Installs the handlers on an alternate stack (so that an exhausted stack is
// still reported) and ignores SIGPIPE and SIGXFSZ.  A signal outside the
// error table that the run was started with ignored (as nohup does with
// SIGHUP) stays ignored.  Called once at start-up.
void install_signal_handling();

}  // namespace optcomb
