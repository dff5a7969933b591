// The result file while it is written: opened under an exclusive lock and
// emptied, its complete lines (commit_output_lines) handed to the system in
// blocks, and closed; every other ending of the run ends it behind its last
// whole line (output_file_ending.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "exit/output_file_ending.h"

namespace optcomb {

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

// Hands the committed lines to the system.  Returns false when the system
// refuses them (full disk, file-size limit, I/O error): the exit steps then
// end the file behind its last complete line.
bool write_committed_lines();

// The normal end: the file is no longer the exit steps' business, is ended at
// its write position and closed.  Returns false when ending or closing it
// reports an error.
bool close_output_file();

}  // namespace optcomb
