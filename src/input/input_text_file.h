// A text file read from start to end through a large buffer, with CR LF
// delivered as LF and one character of hold-back, and the reading of its
// lines; its numeric fields are read by the field scanner (field_scanner.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace optcomb {

// Bytes read from the system at a time.
inline constexpr std::size_t kInputChunkSize = std::size_t{1} << 20;
// Room in front of the text for a CR carried over from the previous chunk, so
// that every read lands on a 64-byte boundary.
inline constexpr std::size_t kInputHeadroom = 64;
// Zeroed room behind the text, so that the field scanner may load 16 bytes at
// a time up to 80 bytes past any position of the text.
inline constexpr std::size_t kInputTailSlack = 128;

// The lines of a text counted chunk by chunk as each chunk arrives, for a
// reading that consumes the text in a way of its own: the same count as
// count_text_lines gives, piece rules included (a line is counted where it
// begins; a piece ends at its LF, at its 511th character or at the end of
// the text, and a piece of 511 characters ends its line when its last
// character other than a zero byte is a CR).
struct LineTally {
    std::int64_t lines = 0;
    bool at_line_start = true;
    std::size_t piece_length = 0;    // characters of the current piece so far
    unsigned char last_nonzero = 0;  // of the current piece
};

struct InputTextFile {
    int fd = -1;
    // Text bytes (after CR LF -> LF) waiting in the buffer: buf[pos .. end).
    // The held-back character of the field scanner is simply buf[pos]: it is
    // never consumed, so it is the next character read.
    char* buf = nullptr;
    // The chunk as read, before CR LF pairs are joined into buf; a chunk
    // without CR is taken over as it is by swapping the two buffers.
    char* raw = nullptr;
    std::size_t cap = 0;  // bytes read per chunk, at kInputHeadroom
    std::size_t pos = 0;
    std::size_t end = 0;
    bool pending_cr = false;  // a CR at the end of the last raw chunk, not yet decided
    bool eof = false;         // the system has reported the end of the file
    // Fields are built character by character only (no run scanning): the
    // reference behaviour that the quick field path must match.
    bool exact_fields = false;
    // Chunks delivered so far; when tally is set, each is counted into it
    // as it arrives.
    std::uint64_t chunks = 0;
    LineTally* tally = nullptr;
};

// Opens name for reading.  Returns 0, 2 (cannot be opened for reading, or a
// directory), 1 (not a regular file once links are followed, such as a pipe,
// a FIFO or a device, or a file that cannot be positioned to its end, such
// as one of /proc), or 4 when the read buffer cannot be obtained.  Opening
// never waits, not even for the writer of a FIFO.  chunk_size other than the
// default is meant for tests of chunk boundaries.
int open_text_input(InputTextFile& file, const std::string& name,
                    std::size_t chunk_size = kInputChunkSize);
void close_text_input(InputTextFile& file);

// Gives a file just opened, nothing read yet, buffers for chunks of
// chunk_size; false, the file as it was, where they cannot be had.
bool enlarge_text_input(InputTextFile& file, std::size_t chunk_size);

// Opens name with the checks of open_text_input and closes it again: the same
// error numbers, without a buffer.
int check_text_input(const std::string& name);

// Fetches the next chunk when buf[pos .. end) is empty; false at the end of the
// file.  Only meant for the inline readers below.
bool refill_text_input(InputTextFile& file);

// True when no character of the file remains unread (consumes nothing).
inline bool at_end_of_input(InputTextFile& file) {
    return file.pos == file.end && !refill_text_input(file);
}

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

// Reads the next piece of the current line (at most 511 characters; what of
// it belongs to the line) into piece, replacing its content.  Returns true when
// the line goes on after this piece.  read_text_line is the concatenation of
// the pieces; a caller that needs only a property of the line need not hold it.
// Sets out_of_memory when the piece cannot be held.
bool read_line_piece(InputTextFile& file, LineText& piece, bool& out_of_memory);

// Skips the next line without keeping it (same line boundaries as read_text_line).
void skip_text_line(InputTextFile& file);

// The number of lines that read_text_line would return until the end of the
// file; the file is then at its end.
std::int64_t count_text_lines(InputTextFile& file);

// Copies in[0 .. len) to out with every CR LF pair turned into LF and returns
// the length written, as the chunks of the file are joined.  A CR in the last
// byte is left out and reported through trailing_cr, since only the next
// chunk tells whether an LF follows it.  out must have 64 bytes of room behind
// the text (what lands there is of no account).
std::size_t join_cr_lf(const char* in, std::size_t len, char* out, bool& trailing_cr);

// Counts into tally the text buf[pos .. end), which follows the text counted
// so far (buf needs 64 bytes of slack behind end).
void tally_text_lines(LineTally& tally, const char* buf, std::size_t pos, std::size_t end);

}  // namespace optcomb
