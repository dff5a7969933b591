// Termination signals end the run like a failing step, with the signal's own
// error number and no line number; the other signals that would end the
// process end it by their own default action once the exit steps have run.
// The handler only composes into static memory, writes with write(2) and
// leaves with _exit(2), or defers to a hand-over of lines under way.
#include "exit/signal_handling.h"

#include <signal.h>

#include "exit/ending_signals.h"
#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "exit/line_hand_over.h"
#include "exit/write_fully.h"

namespace optcomb {

namespace {

// The signals a fault of the running code raises.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

// Room for the handler even when the main stack is exhausted.
alignas(64) char alternate_stack[64 * 1024];

// A fault of the running code (not a signal sent by a process) comes back
// at once when its handler returns, so it is never held.
bool raised_by_fault(int signo, const siginfo_t* info) {
    for (int fault : kFaultSignals)
        if (fault == signo) return info == nullptr || info->si_code > 0;
    return false;
}

OPTCOMB_SIGNAL_SAFE void on_signal(int signo, siginfo_t* info, void*) {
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

void install_signal_handling() {
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
    keep_startup_signal_mask();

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
