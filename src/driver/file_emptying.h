// Opening a file to be written anew without the cost of emptying it to zero
// bytes, and ending it right behind the bytes written so far.
#pragma once

namespace optcomb {

// Opens name for writing (created with mode 0666 less the umask when
// missing) and empties it: a regular file is cut to its first byte, which the
// first write covers.  Returns the descriptor, or -1 when it cannot be opened.
// (A file system that saw the file cut to zero bytes would write the whole new
// file out when it is closed, and a later run cutting that file would wait for
// the disk; a file that cannot be cut this way is opened with truncation.)
int open_emptied(const char* name);

// Cuts a regular file back to the current write position when it reaches
// beyond it (only the kept first byte can, when nothing was written), so that
// the file holds exactly what was written.  Async-signal-safe.
void end_file_at_position(int fd);

}  // namespace optcomb
