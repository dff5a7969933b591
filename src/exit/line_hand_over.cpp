// The hand-over of lines that a signal may meet: the signal waits until the
// system has said how much of the lines it took, and then ends the run.
#include "exit/line_hand_over.h"

#include <signal.h>

#include "exit/exit_steps.h"
#include "exit/write_fully.h"

namespace optcomb {

namespace {

inline void fence() {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// Lines are being handed over, and the signal held meanwhile (0: none).
volatile sig_atomic_t handing_over = 0;
volatile sig_atomic_t held_signal = 0;

}  // namespace

std::size_t hand_over_lines(LinesUnderWay& way, int fd, const char* data, std::size_t size) {
    way.fd = fd;
    way.data = data;
    way.sent = 0;
    fence();
    way.size = size;
    fence();
    handing_over = 1;
    fence();
    std::size_t sent = 0;
    // A signal held stops the hand-over at the next look: a write it cut
    // short has returned what it took, or nothing.
    while (sent < size && held_signal == 0) {
        const ssize_t n = write_once(fd, data + sent, size - sent);
        if (n < 0) break;
        sent += static_cast<std::size_t>(n);
        fence();
        way.sent = sent;
        fence();
    }
    if (held_signal != 0) end_by_signal(held_signal);
    handing_over = 0;
    fence();
    // A signal held in the last instant, after the last look.
    if (held_signal != 0) end_by_signal(held_signal);
    return sent;
}

bool hold_signal_during_hand_over(int signo) {
    if (handing_over == 0) return false;
    if (held_signal == 0) held_signal = signo;
    return true;
}

}  // namespace optcomb
