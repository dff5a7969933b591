// The pending failure report and the exit steps shared by every ending of a
// run; a signal handler may run them at any moment.
#include "exit/exit_steps.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>

#include "exit/ending_signals.h"
#include "exit/error_numbers.h"
#include "exit/failure_report.h"
#include "exit/output_file_ending.h"
#include "exit/write_fully.h"

namespace optcomb {

LinesUnderWay console_line;

namespace {

// The pending report: composed into a buffer of 1024 bytes, written at exit.
char pending_report[1024];
std::size_t pending_length = 0;

volatile bool ending = false;

// From here on no caught signal starts another ending: one report at most.
void begin_ending() {
    const sigset_t set = ending_signal_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    ending = true;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// 1. The open output file keeps its complete lines and nothing after them.
// 2. A console line of which the system has taken a part goes out whole, so
// that standard output holds whole lines only, also when the report follows
// it on the same pipe.
OPTCOMB_SIGNAL_SAFE void finish_output() {
    finish_output_file_at_exit();
    const std::size_t size = console_line.size;
    const std::size_t sent = console_line.sent;
    if (sent > 0 && sent < size)
        (void)write_at_exit(console_line.fd, console_line.data + sent, size - sent);
    console_line.size = 0;
}

}  // namespace

bool ending_begun() {
    return ending;
}

OPTCOMB_SIGNAL_SAFE void end_process(int status) {
    begin_ending();
    finish_output();
    // 3. The pending report, in one piece; a refusal is not examined.
    if (pending_length > 0) (void)write_at_exit(2, pending_report, pending_length);
    // 4. The exit status.
    ::_exit(status);
}

void abort_with_error(int error_number, int line) {
    begin_ending();
    pending_length =
        compose_failure_report(pending_report, sizeof pending_report, error_number, line);
    end_process(error_number);
}

void abort_with_refusal(int error_number, std::string_view text) {
    begin_ending();
    constexpr std::string_view kHead = "optcomb: ";
    const std::size_t room = sizeof pending_report - kHead.size() - 1;
    const std::size_t length = text.size() < room ? text.size() : room;
    kHead.copy(pending_report, kHead.size());
    text.copy(pending_report + kHead.size(), length);
    pending_report[kHead.size() + length] = '\n';
    pending_length = kHead.size() + length + 1;
    end_process(error_number);
}

OPTCOMB_SIGNAL_SAFE void abort_with_signal(int error_number) {
    begin_ending();
    pending_length =
        compose_failure_report(pending_report, sizeof pending_report, error_number, -1);
    end_process(error_number);
}

OPTCOMB_SIGNAL_SAFE void end_by_signal(int signo) {
    const int error_number = signal_error_number(signo);
    if (error_number != 0) abort_with_signal(error_number);
    begin_ending();
    finish_output();
    // The signal again, now with the system's default action: the process
    // ends by it as if it had never been caught.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signo, &plain, nullptr);
    ::kill(::getpid(), signo);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signo);  // only should the system let the process live
}

}  // namespace optcomb
