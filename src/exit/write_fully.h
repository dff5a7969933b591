// The one writer of bytes to a descriptor: partial writes are continued,
// interrupted ones retried, and a descriptor that takes nothing for now (a
// full pipe that the caller handed over in non-blocking mode) is waited for
// in poll, its mode left as the caller set it.  The caller decides whether a
// refusal matters.  Lines handed over while a signal may come are written so
// that the exit steps know how much of them went out.
#pragma once

#include <cstddef>

namespace optcomb {

// Hands data[0 .. size) to the system and returns how many bytes it took: size,
// or fewer when a write was refused (errno then tells why).  Async-signal-safe.
std::size_t write_fully(int fd, const char* data, std::size_t size);

// Whole lines on their way to a descriptor, as the exit steps see them:
// data[0 .. sent) is in the descriptor, data[sent .. size) not yet.
struct LinesUnderWay {
    volatile int fd = -1;
    const char* volatile data = nullptr;
    volatile std::size_t size = 0;  // 0: nothing under way
    volatile std::size_t sent = 0;
};

// Hands data[0 .. size) to fd as write_fully does, with way describing them
// meanwhile; returns how many bytes the system took.  A caught signal (other
// than a fault) that comes meanwhile is held: the write it cuts short returns
// what it took, and the signal then ends the run (end_by_signal) with way
// telling the exit steps what of the lines is out.  way keeps describing the
// lines afterwards, until the caller clears it.
std::size_t hand_over_lines(LinesUnderWay& way, int fd, const char* data, std::size_t size);

// The lines handed over are accounted for elsewhere: nothing is under way.
inline void clear_lines_under_way(LinesUnderWay& way) {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    way.size = 0;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// For the signal handler: holds signo for the hand-over under way and returns
// true, or returns false when no lines are being handed over.
bool hold_signal_during_hand_over(int signo);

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
