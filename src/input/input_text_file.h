// A text file read from start to end through a large buffer, with CR LF
// delivered as LF and one character of hold-back; lines and numeric fields are
// read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace optcomb {

struct InputTextFile {
    int fd = -1;
    // Text bytes (after CR LF -> LF) waiting in the buffer: buf[pos .. end).
    char* buf = nullptr;
    std::size_t cap = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool pending_cr = false;  // a CR at the end of the last raw chunk, not yet decided
    bool eof = false;         // the system has reported the end of the file
};

// Opens name for reading.  Returns 0, 2 (cannot be opened for reading) or 1
// (cannot be positioned to its end, as with a pipe or a FIFO).
int open_text_input(InputTextFile& file, const std::string& name);
void close_text_input(InputTextFile& file);

// True when no character of the file remains unread (consumes nothing).
bool at_end_of_input(InputTextFile& file);

// A growable byte string for lines; grows with malloc, never throws.
struct LineText {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t cap = 0;
};
void release_line_text(LineText& line);

// Reads the next line without its line end into line (replacing its content).
// Returns false only when memory for the line cannot be obtained.
bool read_text_line(InputTextFile& file, LineText& line);

// Skips the next line without keeping it (same line boundaries as read_text_line).
void skip_text_line(InputTextFile& file);

// The next numeric field of the file.
double read_double_field(InputTextFile& file);
float read_single_field(InputTextFile& file);

}  // namespace optcomb
