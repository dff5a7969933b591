// The signals that end a run, as sets for blocking them and letting them in,
// and the mark of the code that runs in their handlers.
#pragma once

#include <signal.h>

#include "exit/error_numbers.h"

namespace optcomb {

// The endings and writes run from signal handlers, where the address
// sanitizer's own bookkeeping before a call that does not return would
// allocate, and could wait forever for a lock that the interrupted code
// holds: they are left uninstrumented.
#define OPTCOMB_SIGNAL_SAFE __attribute__((no_sanitize("address")))

// The signals outside the error table whose default action ends the process,
// besides the real-time ones.
inline constexpr int kDefaultEndingSignals[] = {
    SIGHUP,    SIGQUIT, SIGTRAP,   SIGBUS,  SIGUSR1, SIGUSR2,
    SIGALRM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals a run catches, each given to visit: those of the error table,
// and the others whose default action ends the process (hang-up, quit, the
// user, timer and real-time signals, the processor-time limit, a bus error,
// ...).  Not SIGKILL and SIGSTOP, which cannot be caught, nor SIGPIPE and
// SIGXFSZ, which are ignored.
template <class Visit>
void for_each_ending_signal(Visit visit) {
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.signo != 0) visit(kind.signo);
    for (int signo : kDefaultEndingSignals) visit(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) visit(signo);
}

// Those signals as a set, for blocking them while a step must not be cut.
sigset_t ending_signal_set();

// Keeps the signal mask the run started with; called once, as the handlers
// are installed.
void keep_startup_signal_mask();

// The signal mask the run started with, under which the ending signals are
// let in: for waits that a signal may cut short.  Before the handlers are
// installed (a test of the exit steps), the present mask with the ending
// signals let in.  Async-signal-safe.
sigset_t waiting_signal_mask();

}  // namespace optcomb
