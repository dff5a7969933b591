// Termination signals end the run like a failing step, with the signal's own
// error number and no line number; the other signals that would end the
// process end it by their own default action once the exit steps have run.
// The handler only composes into static memory, writes with write(2) and
// leaves with _exit(2), or defers to a hand-over of lines under way.
#include "exit/signal_handling.h"

#include <signal.h>

#include "exit/exit_steps.h"
#include "exit/write_fully.h"

namespace optcomb {

namespace {

// The signals outside the error table whose default action ends the process,
// besides the real-time ones.
constexpr int kDefaultEndingSignals[] = {
    SIGHUP,    SIGQUIT, SIGTRAP,   SIGBUS,  SIGUSR1, SIGUSR2,
    SIGALRM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals a fault of the running code raises.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

// Room for the handler even when the main stack is exhausted.
alignas(64) char alternate_stack[64 * 1024];

sigset_t startup_mask;
volatile bool installed = false;

template <class Visit>
void for_each_ending_signal(Visit visit) {
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.signo != 0) visit(kind.signo);
    for (int signo : kDefaultEndingSignals) visit(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) visit(signo);
}

// A fault of the running code (not a signal sent by a process) comes back
// at once when its handler returns, so it is never held.
bool raised_by_fault(int signo, const siginfo_t* info) {
    for (int fault : kFaultSignals)
        if (fault == signo) return info == nullptr || info->si_code > 0;
    return false;
}

void on_signal(int signo, siginfo_t* info, void*) {
    const bool fault = raised_by_fault(signo, info);
    if (ending_begun()) {
        // The ending lets signals in only while it waits for a descriptor:
        // a further signal means that it waits no longer.  (A fault there
        // ends the process by the system's default action.)
        if (fault) {
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            sigaction(signo, &plain, nullptr);
        }
        stop_waiting();
        return;
    }
    // Lines being handed to the system: the writer learns from the cut
    // write how much of them went out, and then ends the run.
    if (!fault && hold_signal_during_hand_over(signo)) return;
    end_by_signal(signo);
}

}  // namespace

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&](int signo) { sigaddset(&set, signo); });
    return set;
}

sigset_t waiting_signal_mask() {
    if (installed) return startup_mask;
    // Without the handlers (a test of the exit steps): the present mask,
    // the ending signals let in.
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for_each_ending_signal([&](int signo) { sigdelset(&mask, signo); });
    return mask;
}

void install_signal_handling() {
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
    sigprocmask(SIG_SETMASK, nullptr, &startup_mask);
    installed = true;

    struct sigaction action {};
    action.sa_sigaction = on_signal;
    // No SA_RESTART: a write that a signal cuts short returns what it took.
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    // While one signal is handled, the others wait: a run ends once.
    action.sa_mask = ending_signal_set();
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.signo != 0) sigaction(kind.signo, &action, nullptr);
    for_each_ending_signal([&](int signo) {
        if (signal_error_number(signo) != 0) return;
        struct sigaction before {};
        if (sigaction(signo, nullptr, &before) != 0) return;
        if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
        sigaction(signo, &action, nullptr);
    });

    // A reader that closes the report's pipe early does not stop the run, and
    // a file-size limit reached while the result file is written arrives as a
    // refused write, which ends the run with its own report.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace optcomb
