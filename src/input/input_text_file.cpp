// Opening and closing the input text file, its chunked reads with CR LF turned
// into LF, and the reading of lines in pieces of at most 511 characters.
#include "input/input_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/zeroed_array.h"

namespace optcomb {

namespace {

// A line is read in pieces of at most this many characters.
constexpr std::size_t kPieceLimit = 511;

}  // namespace

std::size_t join_cr_lf(const char* in, std::size_t len, char* out, bool& trailing_cr) {
    trailing_cr = len > 0 && in[len - 1] == '\r';
    if (trailing_cr) --len;
    std::size_t i = 0;
    std::size_t w = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto load = [](const char* p, int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
    };
    // 64 characters at a time (the byte after them tells an LF after the
    // last): a block without the CR of a pair as it is; in another, what
    // stands before that CR, and the next block starts at its LF.
    while (i + 65 <= len) {
        const char* const s = in + i;
        const __m128i x[4] = {load(s, 0), load(s, 1), load(s, 2), load(s, 3)};
        const __m128i any_cr =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x[0], cr), _mm_cmpeq_epi8(x[1], cr)),
                         _mm_or_si128(_mm_cmpeq_epi8(x[2], cr), _mm_cmpeq_epi8(x[3], cr)));
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w) + k, x[k]);
        std::uint64_t pairs = 0;
        if (_mm_movemask_epi8(any_cr) != 0) {
            for (int k = 0; k < 4; ++k) {
                const __m128i pair =
                    _mm_and_si128(_mm_cmpeq_epi8(x[k], cr), _mm_cmpeq_epi8(load(s + 1, k), lf));
                pairs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(pair)))
                         << (16 * k);
            }
        }
        if (pairs == 0) {
            i += 64;
            w += 64;
        } else {
            const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(pairs));
            w += k;
            i += k + 1;
        }
    }
#endif
    for (; i < len; ++i) {
        if (in[i] == '\r' && i + 1 < len && in[i + 1] == '\n') continue;
        out[w++] = in[i];
    }
    return w;
}

namespace {

ssize_t read_some(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool grow_line(LineText& line, std::size_t need) {
    if (need <= line.cap) return true;
    std::size_t cap = line.cap < 64 ? 64 : line.cap;
    while (cap < need) {
        if (cap > SIZE_MAX / 2) return false;
        cap *= 2;
    }
    void* grown = std::realloc(line.data, cap);
    if (grown == nullptr) return false;
    line.data = static_cast<char*>(grown);
    line.cap = cap;
    return true;
}

enum class PieceEnd { nothing_read, line_complete, line_continues };

// Reads one piece of a line: at most 511 characters, stopping after the first
// LF or at the end of the file.  With keep, its characters that belong to the
// line are appended there.  The piece's last character other than a zero byte
// decides: LF or CR completes the line (they, a CR right before the LF and any
// zero bytes after them are dropped); another character continues the line
// (trailing zero bytes dropped); a piece of zero bytes only adds nothing.
PieceEnd read_piece(InputTextFile& file, LineText* keep, bool& out_of_memory) {
    std::size_t count = 0;
    unsigned char last_nonzero = 0;
    const std::size_t piece_start = keep != nullptr ? keep->size : 0;
    bool saw_lf = false;
    while (count < kPieceLimit) {
        if (file.pos == file.end && !refill_text_input(file)) break;
        const char* s = file.buf + file.pos;
        std::size_t take = file.end - file.pos;
        if (take > kPieceLimit - count) take = kPieceLimit - count;
        const char* lf = static_cast<const char*>(std::memchr(s, '\n', take));
        if (lf != nullptr) take = static_cast<std::size_t>(lf - s) + 1;
        if (keep != nullptr) {
            if (!grow_line(*keep, keep->size + take)) {
                out_of_memory = true;
                return PieceEnd::line_complete;
            }
            std::memcpy(keep->data + keep->size, s, take);
            keep->size += take;
        }
        for (std::size_t k = take; k > 0; --k) {
            if (s[k - 1] != '\0') {
                last_nonzero = static_cast<unsigned char>(s[k - 1]);
                break;
            }
        }
        file.pos += take;
        count += take;
        if (lf != nullptr) {
            saw_lf = true;
            break;
        }
    }
    if (count == 0) return PieceEnd::nothing_read;
    if (keep != nullptr) {
        // Cut the line after the piece's last non-zero character.
        std::size_t size = keep->size;
        while (size > piece_start && keep->data[size - 1] == '\0') --size;
        if (saw_lf) {
            --size;  // the LF
            if (size > piece_start && keep->data[size - 1] == '\r') --size;
        } else if (last_nonzero == '\r') {
            --size;
        }
        keep->size = size;
    }
    if (saw_lf || last_nonzero == '\r') return PieceEnd::line_complete;
    return PieceEnd::line_continues;
}

// Skips one line from a line start.  The usual line has its LF within the
// first 511 characters in the buffer: then the piece rules cannot bite.
inline void skip_line_at(InputTextFile& file) {
    std::size_t avail = file.end - file.pos;
    if (avail > kPieceLimit) avail = kPieceLimit;
    const char* s = file.buf + file.pos;
    const char* lf = static_cast<const char*>(std::memchr(s, '\n', avail));
    if (lf != nullptr) {
        file.pos += static_cast<std::size_t>(lf - s) + 1;
        return;
    }
    bool out_of_memory = false;
    while (read_piece(file, nullptr, out_of_memory) == PieceEnd::line_continues) {
    }
}

#if defined(__SSE2__)
// The quick count takes blocks of this many characters that each hold an LF:
// two LFs of neighbouring blocks lie less than twice as far apart, so every
// line that ends in them is shorter than a piece.
constexpr std::size_t kCountBlock = 256;
static_assert(2 * kCountBlock - 1 <= kPieceLimit + 1);
// Blocks counted in one byte per lane (16 at most a block) before the lanes
// are summed.
constexpr int kBlocksPerSum = 15;

// The LFs of buf[p ..) in whole blocks from p on, while each block holds one
// and at least a block remains before end; p moves behind them.  True when a
// block without LF stopped the count (it starts at p).
inline bool count_lines_in_blocks(const char* buf, std::size_t& p, std::size_t end,
                                  std::int64_t& lines) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= kCountBlock) {
        // Each LF subtracts 1 (its all-ones byte) from the counter of its lane.
        __m128i counts = zero;
        bool without_lf = false;
        for (int b = 0; b < kBlocksPerSum && end - p >= kCountBlock; ++b) {
            const __m128i* const x = reinterpret_cast<const __m128i*>(buf + p);
            const __m128i before = counts;
            for (int k = 0; k < 16; ++k)
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(x + k), lf));
            // No lane has come round to its old count: at most 16 a block.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(counts, before)) == 0xFFFF) {
                without_lf = true;
                break;
            }
            p += kCountBlock;
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        lines += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        if (without_lf) return true;
    }
    return false;
}
#endif

// Counts, from the line start line_start, the lines of buf[.. end) whose LF
// stands within their first 511 characters (for them the piece rules cannot
// bite) and moves line_start past them.  Stops at the start of a longer line
// or of the line that runs past end.  buf needs 64 bytes of slack behind end.
std::int64_t count_short_lines_in(const char* buf, std::size_t& line_start, std::size_t end) {
    std::int64_t lines = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (;;) {
        // Whole blocks with an LF each, then the LF before the first other
        // byte starts the line that the careful count goes on from.
        std::size_t p = line_start;
        const bool without_lf = count_lines_in_blocks(buf, p, end, lines);
        if (p != line_start) {
            const void* last = memrchr(buf + p - kCountBlock, '\n', kCountBlock);
            line_start = static_cast<std::size_t>(static_cast<const char*>(last) - buf) + 1;
        }
        // LF by LF, 64 characters at a time, past the block without LF (then
        // blocks again) or to the buffer's end.
        const std::size_t resume = without_lf ? p + kCountBlock : end;
        for (p = line_start; p < end; p += 64) {
            // 64 characters at a time; the slack behind the buffer's end keeps
            // the loads inside it, and the bits past the end are cleared.
            const char* s = buf + p;
            const auto bits = [&](int k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
                return static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf))));
            };
            std::uint64_t mask = bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
            if (end - p < 64) mask &= (std::uint64_t{1} << (end - p)) - 1;
            while (mask != 0) {
                const std::size_t q = p + static_cast<std::size_t>(__builtin_ctzll(mask));
                if (q - line_start >= kPieceLimit) return lines;
                ++lines;
                line_start = q + 1;
                mask &= mask - 1;
            }
            if (p + 64 - line_start > kPieceLimit + 64)
                break;  // a long line: leave it to the pieces
            if (p + 64 >= resume && line_start > p) break;
        }
        if (!without_lf || p >= end || line_start <= p) break;
    }
#else
    for (;;) {
        std::size_t avail = end - line_start;
        if (avail > kPieceLimit) avail = kPieceLimit;
        const char* s = buf + line_start;
        const char* lf = static_cast<const char*>(std::memchr(s, '\n', avail));
        if (lf == nullptr) break;
        ++lines;
        line_start += static_cast<std::size_t>(lf - s) + 1;
    }
#endif
    return lines;
}

std::int64_t count_short_lines(InputTextFile& file) {
    return count_short_lines_in(file.buf, file.pos, file.end);
}

}  // namespace

namespace {

// Opens name for reading, positioned at its start and blocking: 0 with fd,
// or the error number of open_text_input.
int open_input_descriptor(const std::string& name, int& fd) {
    // Non-blocking, so that opening a FIFO without a writer does not hang,
    // and never the controlling terminal of the run.
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return kErrFileNotFound;
    struct stat info;
    int err = 0;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) err = kErrFileNotFound;
    // Only a regular file has an end: a device such as /dev/zero can be
    // positioned but is never read to its end, and a FIFO or a socket
    // cannot be positioned at all.
    else if (!S_ISREG(info.st_mode) || ::lseek(fd, 0, SEEK_END) < 0)
        err = kErrIllegalFunctionCall;
    else if (::lseek(fd, 0, SEEK_SET) < 0)
        err = kErrFileNotFound;
    if (err != 0) {
        ::close(fd);
        fd = -1;
        return err;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return 0;
}

}  // namespace

int check_text_input(const std::string& name) {
    int fd;
    const int err = open_input_descriptor(name, fd);
    if (err == 0) ::close(fd);
    return err;
}

namespace {

// The zeroed buffers of a file for chunks of chunk_size; false when they
// cannot be had.
bool take_buffers(InputTextFile& file, std::size_t chunk_size) {
    if (chunk_size == 0) chunk_size = 1;
    if (chunk_size > SIZE_MAX / 2) chunk_size = SIZE_MAX / 2;
    std::size_t bytes = kInputHeadroom + chunk_size + kInputTailSlack;
    bytes = (bytes + 63) / 64 * 64;
    void* block = std::aligned_alloc(64, bytes);
    void* raw = block != nullptr ? std::aligned_alloc(64, bytes) : nullptr;
    if (raw == nullptr) {
        std::free(block);
        return false;
    }
    std::memset(block, 0, bytes);
    std::memset(raw, 0, bytes);
    file.buf = static_cast<char*>(block);
    file.raw = static_cast<char*>(raw);
    file.cap = chunk_size;
    file.pos = kInputHeadroom;
    file.end = kInputHeadroom;
    return true;
}

}  // namespace

int open_text_input(InputTextFile& file, const std::string& name, std::size_t chunk_size) {
    file = InputTextFile{};
    int fd;
    if (int err = open_input_descriptor(name, fd)) return err;
    if (!take_buffers(file, chunk_size)) {
        ::close(fd);
        return kErrOutOfMemory;
    }
    file.fd = fd;
    return 0;
}

bool enlarge_text_input(InputTextFile& file, std::size_t chunk_size) {
    InputTextFile larger = file;
    if (!take_buffers(larger, chunk_size)) return false;
    std::free(file.buf);
    std::free(file.raw);
    file = larger;
    return true;
}

void close_text_input(InputTextFile& file) {
    if (file.fd >= 0) ::close(file.fd);  // an error on closing is ignored
    std::free(file.buf);
    std::free(file.raw);
    file = InputTextFile{};
}

namespace {

// A chunk is in buf[pos .. end): counted, and tallied where asked.
bool delivered(InputTextFile& file) {
    ++file.chunks;
    if (file.tally != nullptr) tally_text_lines(*file.tally, file.buf, file.pos, file.end);
    return true;
}

}  // namespace

bool refill_text_input(InputTextFile& file) {
    if (file.buf == nullptr) return false;
    for (;;) {
        if (file.eof) {
            if (!file.pending_cr) return false;
            // A CR as the file's last byte is an ordinary character.
            file.pending_cr = false;
            file.buf[kInputHeadroom - 1] = '\r';
            file.pos = kInputHeadroom - 1;
            file.end = kInputHeadroom;
            return delivered(file);
        }
        const ssize_t got = read_some(file.fd, file.raw + kInputHeadroom, file.cap);
        if (got <= 0) {
            // A read error ends the input just as the end of the file does.
            file.eof = true;
            continue;
        }
        const char* chunk = file.raw + kInputHeadroom;
        const std::size_t size = static_cast<std::size_t>(got);
        // A CR left from the last chunk: with an LF here the LF alone stands
        // for both, otherwise it goes in front of this chunk's text.
        const bool carried_cr = file.pending_cr && chunk[0] != '\n';
        std::size_t len;
        if (std::memchr(chunk, '\r', size) == nullptr) {
            char* text = file.raw;
            file.raw = file.buf;
            file.buf = text;
            len = size;
            file.pending_cr = false;
        } else {
            len = join_cr_lf(chunk, size, file.buf + kInputHeadroom, file.pending_cr);
        }
        std::size_t start = kInputHeadroom;
        if (carried_cr) {
            file.buf[kInputHeadroom - 1] = '\r';
            start = kInputHeadroom - 1;
        }
        file.pos = start;
        file.end = kInputHeadroom + len;
        if (file.end > file.pos) return delivered(file);
    }
}

void release_line_text(LineText& line) {
    std::free(line.data);
    line = LineText{};
}

bool read_text_line(InputTextFile& file, LineText& line) {
    line.size = 0;
    bool out_of_memory = false;
    while (read_piece(file, &line, out_of_memory) == PieceEnd::line_continues) {
    }
    return !out_of_memory;
}

bool read_line_piece(InputTextFile& file, LineText& piece, bool& out_of_memory) {
    piece.size = 0;
    return read_piece(file, &piece, out_of_memory) == PieceEnd::line_continues;
}

void skip_text_line(InputTextFile& file) {
    if (file.pos == file.end && !refill_text_input(file)) return;
    skip_line_at(file);
}

std::int64_t count_text_lines(InputTextFile& file) {
    std::int64_t lines = 0;
    while (!at_end_of_input(file)) {
        lines += count_short_lines(file);
        if (at_end_of_input(file)) break;
        // A long line, or one that runs into the next chunk.
        skip_line_at(file);
        ++lines;
    }
    return lines;
}

void tally_text_lines(LineTally& tally, const char* buf, std::size_t pos, std::size_t end) {
    while (pos < end) {
        if (tally.at_line_start) {
            tally.lines += count_short_lines_in(buf, pos, end);
            if (pos == end) return;
            // A line longer than a piece, or one that runs past end.
            ++tally.lines;
            tally.at_line_start = false;
            tally.piece_length = 0;
            tally.last_nonzero = 0;
        }
        std::size_t take = kPieceLimit - tally.piece_length;
        if (take > end - pos) take = end - pos;
        const char* const s = buf + pos;
        const char* const lf = static_cast<const char*>(std::memchr(s, '\n', take));
        if (lf != nullptr) {
            pos += static_cast<std::size_t>(lf - s) + 1;
            tally.at_line_start = true;
            continue;
        }
        for (std::size_t k = take; k > 0; --k) {
            if (s[k - 1] != '\0') {
                tally.last_nonzero = static_cast<unsigned char>(s[k - 1]);
                break;
            }
        }
        pos += take;
        tally.piece_length += take;
        if (tally.piece_length == kPieceLimit) {
            // The piece is full: a CR as its last character ends the line.
            tally.at_line_start = tally.last_nonzero == '\r';
            tally.piece_length = 0;
            tally.last_nonzero = 0;
        }
    }
}

}  // namespace optcomb
