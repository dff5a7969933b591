// The pending failure report and the exit steps shared by every ending of a
// run; a signal handler may run them at any moment.
#include "exit/exit_steps.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>

#include "exit/failure_report.h"
#include "exit/output_file.h"
#include "exit/signal_handling.h"
#include "exit/write_fully.h"

namespace optcomb {

namespace {

// The pending report: composed into a buffer of 1024 bytes, written at exit.
char pending_report[1024];
std::size_t pending_length = 0;

// From here on no handled signal interrupts the ending: one report at most.
void block_termination_signals() {
    const sigset_t set = handled_signal_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

OPTCOMB_SIGNAL_SAFE void end_process(int status) {
    block_termination_signals();
    // 1. The open output file keeps its complete lines and nothing after them.
    finish_output_file_at_exit();
    // 2. The pending report, in one piece; a refusal is not examined.
    if (pending_length > 0) (void)write_fully(2, pending_report, pending_length);
    // 3. The exit status.
    ::_exit(status);
}

void abort_with_error(int error_number, int line) {
    block_termination_signals();
    pending_length =
        compose_failure_report(pending_report, sizeof pending_report, error_number, line);
    end_process(error_number);
}

OPTCOMB_SIGNAL_SAFE void abort_with_signal(int error_number) {
    block_termination_signals();
    pending_length =
        compose_failure_report(pending_report, sizeof pending_report, error_number, -1);
    end_process(error_number);
}

}  // namespace optcomb
