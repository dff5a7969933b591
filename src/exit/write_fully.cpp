// Writing a whole block to a descriptor, however the system splits it and
// however long its reader takes; and the hand-over of lines that a signal
// may meet, so that every ending leaves whole lines behind.
#include "exit/write_fully.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "exit/exit_steps.h"
#include "exit/signal_handling.h"

namespace optcomb {

namespace {

inline void fence() {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// Lines are being handed over, and the signal held meanwhile (0: none).
volatile sig_atomic_t handing_over = 0;
volatile sig_atomic_t held_signal = 0;

// A further signal came during the ending.
volatile sig_atomic_t no_more_waiting = 0;

// Waits in poll until fd takes bytes again; false when poll fails.  A signal
// that cuts the wait short counts as readiness: the caller looks again.
bool wait_until_writable(int fd) {
    struct pollfd p {
        fd, POLLOUT, 0
    };
    return ::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

bool would_wait(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

std::size_t write_fully(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_wait(errno) && wait_until_writable(fd)) continue;
        if (n == 0) errno = EIO;  // a write that takes nothing would never end
        break;
    }
    return done;
}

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
        const ssize_t n = ::write(fd, data + sent, size - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            fence();
            way.sent = sent;
            fence();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_wait(errno) && wait_until_writable(fd)) continue;
        if (n == 0) errno = EIO;
        break;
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

namespace {

// Waits until fd takes bytes, with the ending signals let in; at once only
// after stop_waiting.  False when fd does not take any.
OPTCOMB_SIGNAL_SAFE bool ready_at_exit(int fd) {
    const sigset_t mask = waiting_signal_mask();
    for (;;) {
        struct pollfd p {
            fd, POLLOUT, 0
        };
        const struct timespec at_once { 0, 0 };
        const int r = ::ppoll(&p, 1, no_more_waiting != 0 ? &at_once : nullptr, &mask);
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

}  // namespace

OPTCOMB_SIGNAL_SAFE std::size_t write_at_exit(int fd, const char* data, std::size_t size) {
    struct stat info;
    const bool waits = ::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
    std::size_t done = 0;
    while (done < size) {
        if (waits && !ready_at_exit(fd)) break;
        std::size_t step = size - done;
        if (waits && step > PIPE_BUF) step = PIPE_BUF;
        const ssize_t n = ::write(fd, data + done, step);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || (waits && would_wait(errno)))) continue;
        if (n == 0) errno = EIO;
        break;
    }
    return done;
}

void stop_waiting() {
    no_more_waiting = 1;
}

}  // namespace optcomb
