// The second quickest reading, of a whole record from one line: the line's
// blanks and its LF are found in one pass, and each field between them is
// converted as the scanner's text would be (field_value.h); anything unusual
// is left to the field-by-field reading.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "input/field_characters.h"
#include "input/field_value.h"
#include "input/input_text_file.h"
#include "input/plain_line.h"
#include "input/plain_number.h"

namespace optcomb::detail {

// Longest line taken by the quick record reading, in 64-byte words: the
// same limit as the line reading's.
inline constexpr unsigned kPlainLineWords = kPlainLineCharacters / 64;

#if defined(OPTCOMB_PLAIN_FIELDS)
// Fields are cut at blanks only and ended by the LF; every other separator
// or special byte is not plain, so its field is no text of its own
// (cut_field_double) and leaves the line to the field-by-field reading.
static_assert(quick_forms_hold(),
              "the record reading cuts fields at blanks and the line at its LF");

// The 2m + 1 fields of the line s; next_end(end) moves end from the last
// field's end to the next one, false when there is none.
template <typename NextEnd>
inline __attribute__((always_inline)) bool read_line_fields(const char* s, std::int32_t m,
                                                            double& t, float* re, float* im,
                                                            NextEnd next_end) {
    std::size_t end = 0;
    if (!next_end(end)) return false;
    if (!cut_field_double(s, static_cast<unsigned>(end), t)) return false;
    // A sample's two parts together when both are plain, else one by one.
    for (std::int32_t j = 0; j < m; ++j) {
        const char* const a = s + end + 1;
        std::size_t a_end = end;
        if (!next_end(a_end)) return false;
        const unsigned a_length = static_cast<unsigned>(a_end - end - 1);
        const char* const b = s + a_end + 1;
        end = a_end;
        if (!next_end(end)) return false;
        const unsigned b_length = static_cast<unsigned>(end - a_end - 1);
        __m128i a_digits;
        __m128i b_digits;
        PlainNumber a_number;
        PlainNumber b_number;
        const bool a_plain = read_plain_digits(a, a_length, a_digits, a_number);
        const bool b_plain = read_plain_digits(b, b_length, b_digits, b_number);
        if (a_plain && b_plain) {
            plain_single_pair(a_digits, a_number.kind, b_digits, b_number.kind, re[j], im[j]);
            continue;
        }
        if (a_plain) {
            a_number.w = digits_value(a_digits);
            re[j] = plain_single(a_number);
        } else if (!cut_other_field_single(a, a_length, re[j])) {
            return false;
        }
        if (b_plain) {
            b_number.w = digits_value(b_digits);
            im[j] = plain_single(b_number);
        } else if (!cut_other_field_single(b, b_length, im[j])) {
            return false;
        }
    }
    return true;
}

// The blanks and LFs of 64 characters as two masks.
inline __attribute__((always_inline)) void blanks_and_line_ends(const char* p,
                                                                std::uint64_t& blanks,
                                                                std::uint64_t& line_ends) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const auto bits = [](__m128i m) { return static_cast<std::uint64_t>(byte_mask(m)); };
    blanks = bits(_mm_cmpeq_epi8(x0, blank)) | bits(_mm_cmpeq_epi8(x1, blank)) << 16 |
             bits(_mm_cmpeq_epi8(x2, blank)) << 32 | bits(_mm_cmpeq_epi8(x3, blank)) << 48;
    line_ends = bits(_mm_cmpeq_epi8(x0, lf)) | bits(_mm_cmpeq_epi8(x1, lf)) << 16 |
                bits(_mm_cmpeq_epi8(x2, lf)) << 32 | bits(_mm_cmpeq_epi8(x3, lf)) << 48;
}
#endif

// When the line at the read position lies whole in the buffer, holds exactly
// 2m + 1 fields separated by single blanks, and ends at an LF, and every
// field is its own scanned text (plain bytes only, see plain_bytes_text),
// the fields are read into t, re[0 .. m) and
// im[0 .. m) in the order time, real, imaginary, real, ... and the line is
// consumed: exactly what reading the 2m + 1 fields one by one gives.
// Otherwise nothing is consumed and false is returned (t, re and im may have
// been written).
inline __attribute__((always_inline)) bool read_record_by_fields(InputTextFile& file,
                                                                 std::int32_t m, double& t,
                                                                 float* re, float* im) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    const char* const s = file.buf + file.pos;
    const std::size_t avail = file.end - file.pos;
    // The slack behind the buffer's end keeps the loads inside it.
    std::uint64_t b;
    std::uint64_t l;
    blanks_and_line_ends(s, b, l);
    std::size_t line_end;
    if (l != 0) {
        // A line of at most 63 characters: its field ends are the blanks
        // before the LF, and the LF.  An empty field (two blanks in a row, a
        // blank first or last) is not a field of the line.
        line_end = static_cast<unsigned>(__builtin_ctzll(l));
        if (line_end >= avail) return false;
        const std::uint64_t lf = l & (0 - l);
        std::uint64_t ends = (b & (lf - 1)) | lf;
        const auto next_end = [&ends](std::size_t & end) __attribute__((always_inline)) {
            if (ends == 0) return false;
            end = static_cast<unsigned>(__builtin_ctzll(ends));
            ends &= ends - 1;
            return true;
        };
        if (!read_line_fields(s, m, t, re, im, next_end) || ends != 0) return false;
    } else {
        // A longer line: the blanks of every 64 characters up to the LF.
        std::uint64_t blanks[kPlainLineWords];
        blanks[0] = b;
        unsigned words = 1;
        for (;;) {
            if (words == kPlainLineWords || 64 * words >= avail) return false;
            blanks_and_line_ends(s + 64 * words, b, l);
            blanks[words++] = b;
            if (l != 0) break;
        }
        const unsigned last = words - 1;
        line_end = 64 * last + static_cast<unsigned>(__builtin_ctzll(l));
        if (line_end >= avail) return false;
        const std::uint64_t lf = l & (0 - l);
        blanks[last] = (blanks[last] & (lf - 1)) | lf;
        unsigned w = 0;
        std::uint64_t bits = blanks[0];
        const auto next_end = [&](std::size_t & end) __attribute__((always_inline)) {
            while (bits == 0) {
                if (w == last) return false;
                bits = blanks[++w];
            }
            end = 64 * w + static_cast<unsigned>(__builtin_ctzll(bits));
            bits &= bits - 1;
            return true;
        };
        if (!read_line_fields(s, m, t, re, im, next_end) || bits != 0 || w != last) return false;
    }
    file.pos += line_end + 1;
    return true;
#else
    (void)file;
    (void)m;
    (void)t;
    (void)re;
    (void)im;
    return false;
#endif
}

// The same for a line of any length up to `most` characters, its LF among
// them: the blanks and the LF of each 64 characters are found as the fields
// reach them, so a long line is passed over once, in step with its fields.
// Takes exactly the lines that reading the 2m + 1 fields one by one reads as
// this one record (what read_record_by_fields says), whatever their length.
inline bool read_whole_line_by_fields(InputTextFile& file, std::int32_t m, std::size_t most,
                                      double& t, float* re, float* im) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    const char* const s = file.buf + file.pos;
    const std::size_t avail = std::min(file.end - file.pos, most);
    // The 64 characters from `base`, as field ends not yet taken: the blanks,
    // and in the word that holds the line's first LF, the blanks before it
    // and the LF (the slack behind the buffer's end keeps the loads inside
    // it; what lies there is of no account, line_end is checked).
    std::size_t base = 0;
    std::uint64_t bits = 0;
    bool ended = false;
    std::size_t line_end = 0;
    const auto load = [&](std::size_t at) __attribute__((always_inline)) {
        std::uint64_t b;
        std::uint64_t l;
        blanks_and_line_ends(s + at, b, l);
        base = at;
        if (l == 0) {
            bits = b;
            return;
        }
        const std::uint64_t lf = l & (0 - l);
        bits = (b & (lf - 1)) | lf;
        ended = true;
        line_end = at + static_cast<unsigned>(__builtin_ctzll(l));
    };
    load(0);
    const auto next_end = [&](std::size_t & end) __attribute__((always_inline)) {
        while (bits == 0) {
            if (ended || base + 64 >= avail) return false;
            load(base + 64);
        }
        end = base + static_cast<unsigned>(__builtin_ctzll(bits));
        bits &= bits - 1;
        return true;
    };
    // The last field must end at the LF: no end is left in its word.
    if (!read_line_fields(s, m, t, re, im, next_end) || !ended || bits != 0 || line_end >= avail)
        return false;
    file.pos += line_end + 1;
    return true;
#else
    (void)file;
    (void)m;
    (void)most;
    (void)t;
    (void)re;
    (void)im;
    return false;
#endif
}

}  // namespace optcomb::detail
