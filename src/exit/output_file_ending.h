// The result file while it is written, as every ending of the run sees it:
// its descriptor, its complete lines not yet handed to the system and the
// block under way; and the exit steps' part, which ends it behind its last
// whole line however the run ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exit/write_fully.h"

namespace optcomb {

// What the exit steps need of the file being written.  buf[0 .. committed)
// holds complete lines that belong at file offset base; a block being handed
// to the system may already be in the file in part or in whole.
struct OpenOutputFile {
    volatile int fd = -1;
    char* buf = nullptr;
    volatile std::size_t committed = 0;
    volatile std::int64_t base = 0;
    volatile bool regular = false;  // a regular file: its write position tells what went out
    // 0: the file holds lines, ended behind the last line end; else records
    // of this many bytes, ended behind the last whole record.
    volatile std::size_t record_bytes = 0;
    LinesUnderWay block;  // the block being handed to the system, if any
};
extern OpenOutputFile open_output_file;

// Makes buf[0 .. len) the complete lines waiting to be written.
inline void commit_output_lines(std::size_t len) {
    // The fences keep the compiler from storing the count before the bytes it
    // covers, as a signal handler would then write bytes not yet formatted.
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    open_output_file.committed = len;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// Makes buf[0 .. len) the complete lines waiting to be written, buf taking
// the place of the line buffer: lines formatted elsewhere go to the file
// without a copy.  Only while nothing is committed (after write_committed_lines),
// so that the exit steps see the old buffer with nothing of it left to
// write, or the new one with its count.
inline void commit_output_lines_from(char* buf, std::size_t len) {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    open_output_file.buf = buf;
    commit_output_lines(len);
}

// Cuts a regular file back to offset when it reaches beyond it.  Returns
// false when the system refuses (the file then keeps its extra bytes).
// Async-signal-safe.
bool end_regular_file_at(int fd, std::int64_t offset);

// The exit steps' part, for any ending: writes what of the committed lines is
// not yet in the file, ends the file behind its last complete line (or
// record) and closes it.  Nothing when no file is open.  Async-signal-safe.
void finish_output_file_at_exit();

}  // namespace optcomb
