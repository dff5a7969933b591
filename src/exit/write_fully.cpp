// Writing a whole block to a descriptor, however the system splits it and
// however long its reader takes, in the run and in its ending.
#include "exit/write_fully.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "exit/ending_signals.h"

namespace optcomb {

namespace {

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

ssize_t write_once(int fd, const char* data, std::size_t size) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) return 0;
    if (n < 0 && would_wait(errno) && wait_until_writable(fd)) return 0;
    if (n == 0) errno = EIO;  // a write that takes nothing would never end
    return -1;
}

std::size_t write_fully(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write_once(fd, data + done, size - done);
        if (n < 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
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
