// The one writer of bytes to a descriptor: partial writes are continued,
// interrupted ones retried, and a descriptor that takes nothing for now (a
// full pipe that the caller handed over in non-blocking mode) is waited for
// in poll, its mode left as the caller set it.  The caller decides whether a
// refusal matters.  And the writer of the exit steps, which waits only with
// the ending signals let in.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace optcomb {

// Hands data[0 .. size) to the system and returns how many bytes it took: size,
// or fewer when a write was refused (errno then tells why).  Async-signal-safe.
std::size_t write_fully(int fd, const char* data, std::size_t size);

// One write of data[0 .. size) by the rules of write_fully: the bytes the
// system took (above 0); 0 when it is to be tried again (the write was
// interrupted, or had to wait until fd takes bytes); -1 when it was refused
// (errno tells why).  Async-signal-safe.
ssize_t write_once(int fd, const char* data, std::size_t size);

// Whole lines on their way to a descriptor, as the exit steps see them:
// data[0 .. sent) is in the descriptor, data[sent .. size) not yet.
struct LinesUnderWay {
    volatile int fd = -1;
    const char* volatile data = nullptr;
    volatile std::size_t size = 0;  // 0: nothing under way
    volatile std::size_t sent = 0;
};

// The lines handed over are accounted for elsewhere: nothing is under way.
inline void clear_lines_under_way(LinesUnderWay& way) {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    way.size = 0;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// The exit steps' writer: as write_fully, but waits for a descriptor that is
// not ready with the ending signals let in, and a pipe is given at most
// PIPE_BUF bytes each time it is ready, which it takes without waiting.  After
// stop_waiting it hands over only what the descriptor takes at once.
// Async-signal-safe.
std::size_t write_at_exit(int fd, const char* data, std::size_t size);

// A further signal during the ending: its writes wait no longer.
// Async-signal-safe.
void stop_waiting();

}  // namespace optcomb
