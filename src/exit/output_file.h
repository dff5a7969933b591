// The result file while it is written, as every ending of the run sees it:
// opened under an exclusive lock and emptied, its complete lines handed to the
// system in blocks, and ended behind its last whole line however the run ends.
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

// Opens name for writing (created with mode 0666 less the umask when missing),
// waits for an exclusive lock on it, so that two runs never mix their lines in
// one file, makes it the exit steps' business with buf as its line buffer, and
// only then empties it.  A FIFO without a reader is refused, not waited for.
// Returns the descriptor, or -1 when the file cannot be opened or emptied.
// (A regular file is cut to its first byte, which the first write covers: a
// file system that saw it cut to zero bytes would write the whole new file out
// when it is closed, and a later run cutting that file would wait for the disk.)
// record_bytes: 0 for a file of lines, else the size of its records.
int open_output_file_emptied(const char* name, char* buf, std::size_t record_bytes = 0);

// Makes buf[0 .. len) the complete lines waiting to be written.
inline void commit_output_lines(std::size_t len);

// Hands the committed lines to the system.  Returns false when the system
// refuses them (full disk, file-size limit, I/O error): the exit steps then
// end the file behind its last complete line.
bool write_committed_lines();

// The normal end: the file is no longer the exit steps' business, is ended at
// its write position and closed.  Returns false when ending or closing it
// reports an error.
bool close_output_file();

// The exit steps' part, for any ending: writes what of the committed lines is
// not yet in the file, ends the file behind its last complete line (or
// record) and closes it.  Nothing when no file is open.  Async-signal-safe.
void finish_output_file_at_exit();

inline void commit_output_lines(std::size_t len) {
    // The fences keep the compiler from storing the count before the bytes it
    // covers, as a signal handler would then write bytes not yet formatted.
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    open_output_file.committed = len;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

}  // namespace optcomb
