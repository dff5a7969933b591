// Termination signals end the run like a failing step, with the signal's own
// error number and no line number.  The handler only composes into static
// memory, writes with write(2) and leaves with _exit(2).
#include "exit/signal_handling.h"

#include <signal.h>

#include "exit/exit_steps.h"

namespace optcomb {

namespace {

// Room for the handler even when the main stack is exhausted.
alignas(64) char alternate_stack[64 * 1024];

void on_signal(int signo) {
    abort_with_signal(signal_error_number(signo));
}

}  // namespace

void install_signal_handling() {
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_ONSTACK;
    // While one signal is handled, the others wait: a run writes one report.
    action.sa_mask = handled_signal_set();
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.signo != 0) sigaction(kind.signo, &action, nullptr);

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
