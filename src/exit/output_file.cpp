// Opening the result file locked and emptied, writing its committed lines, and
// closing it at the normal end.
#include "exit/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "exit/ending_signals.h"
#include "exit/line_hand_over.h"
#include "exit/output_file_ending.h"

namespace optcomb {

namespace {

inline void fence() {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

void publish(int fd, char* buf, bool regular, std::size_t record_bytes) {
    open_output_file.buf = buf;
    open_output_file.committed = 0;
    open_output_file.base = 0;
    open_output_file.regular = regular;
    open_output_file.record_bytes = record_bytes;
    clear_lines_under_way(open_output_file.block);
    fence();
    open_output_file.fd = fd;
    fence();
}

}  // namespace

int open_output_file_emptied(const char* name, char* buf, std::size_t record_bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    // Writes wait for a slow reader like any others.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // A second run on the same result name waits here until the first has
    // closed the file.  A file system without locks is written unlocked.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // From here on a signal leaves the file empty, never with a byte of the old one.
    publish(fd, buf, regular, record_bytes);
    if (!regular || info.st_size <= 1) return fd;
    if (::ftruncate(fd, 1) == 0 || ::ftruncate(fd, 0) == 0) return fd;
    open_output_file.fd = -1;
    fence();
    ::close(fd);
    return -1;
}

bool write_committed_lines() {
    const int fd = open_output_file.fd;
    const std::size_t len = open_output_file.committed;
    const std::int64_t base = open_output_file.base;
    if (hand_over_lines(open_output_file.block, fd, open_output_file.buf, len) < len) return false;
    // First nothing is left to write, then the block counts as in the file: a
    // handler in between finds the block in the file beyond base.
    fence();
    open_output_file.committed = 0;
    fence();
    open_output_file.base = base + static_cast<std::int64_t>(len);
    clear_lines_under_way(open_output_file.block);
    return true;
}

bool close_output_file() {
    const sigset_t block = ending_signal_set();
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &block, &saved);
    const int fd = open_output_file.fd;
    open_output_file.fd = -1;
    fence();
    open_output_file.committed = 0;
    open_output_file.buf = nullptr;
    // Only the kept first byte can reach beyond what was written.
    const bool ended = !open_output_file.regular || end_regular_file_at(fd, open_output_file.base);
    const bool closed = (::close(fd) == 0 || errno == EINTR) && ended;
    clear_lines_under_way(open_output_file.block);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return closed;
}

}  // namespace optcomb
