// The hand-over of whole lines to a descriptor while a signal may come: the
// lines under way are described for the exit steps, and a signal that cuts
// the hand-over short ends the run once the system has said what it took, so
// that every ending leaves whole lines behind.
#pragma once

#include <cstddef>

#include "exit/write_fully.h"

namespace optcomb {

// Hands data[0 .. size) to fd as write_fully does, with way describing them
// meanwhile; returns how many bytes the system took.  A caught signal (other
// than a fault) that comes meanwhile is held: the write it cuts short returns
// what it took, and the signal then ends the run (end_by_signal) with way
// telling the exit steps what of the lines is out.  way keeps describing the
// lines afterwards, until the caller clears it.
std::size_t hand_over_lines(LinesUnderWay& way, int fd, const char* data, std::size_t size);

// For the signal handler: holds signo for the hand-over under way and returns
// true, or returns false when no lines are being handed over.
bool hold_signal_during_hand_over(int signo);

}  // namespace optcomb
