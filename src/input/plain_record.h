// The quick reading of a whole record from one plain line: the line's blanks
// and its LF are found in one pass, and each field between them is read by
// plain_field_value; anything unusual is left to the field-by-field reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/input_text_file.h"
#include "input/plain_field.h"

namespace optcomb::detail {

// Longest line taken by the quick record reading, in 64-byte words.
inline constexpr unsigned kPlainLineWords = 16;

// When the line at the read position lies whole in the buffer, holds exactly
// 2m + 1 plain fields (see plain_field_value) separated by single blanks, and
// ends at an LF, the fields are read into t, re[0 .. m) and im[0 .. m) in the
// order time, real, imaginary, real, ... and the line is consumed: exactly
// what reading the 2m + 1 fields one by one gives.  Otherwise nothing is
// consumed and false is returned (t, re and im may have been written).
inline __attribute__((always_inline)) bool read_plain_record(InputTextFile& file, std::int32_t m, double& t,
                                                             float* re, float* im) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    const char* const s = file.buf + file.pos;
    const std::size_t avail = file.end - file.pos;
    // The blanks of the line, 64 characters to a word, up to the word with
    // the LF; the slack behind the buffer's end keeps the loads inside it.
    std::uint64_t blanks[kPlainLineWords];
    std::uint64_t lf = 0;
    unsigned words = 0;
    for (;;) {
        if (words == kPlainLineWords || 64 * words >= avail) return false;
        const char* p = s + 64 * words;
        std::uint64_t b = 0;
        std::uint64_t l = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            b |= static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')))) << (16 * k);
            l |= static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')))) << (16 * k);
        }
        blanks[words++] = b;
        if (l != 0) {
            lf = l;
            break;
        }
    }
    const unsigned last = words - 1;
    const std::size_t line_end = 64 * last + static_cast<unsigned>(__builtin_ctzll(lf));
    if (line_end >= avail) return false;
    // Field ends: the blanks before the LF, and the LF.
    blanks[last] = (blanks[last] & ((lf & (0 - lf)) - 1)) | (lf & (0 - lf));

    // The 2m + 1 fields end at the first 2m + 1 of them, the last at the LF.
    // An empty field (two blanks in a row, a blank first or last) is not a
    // field of the line.
    unsigned w = 0;
    std::uint64_t bits = blanks[0];
    std::size_t start = 0;
    std::size_t end = 0;
    // The end of the next field; false when there is none.
    const auto next_end = [&]() __attribute__((always_inline)) {
        while (bits == 0) {
            if (w == last) return false;
            bits = blanks[++w];
        }
        start = end;
        end = 64 * w + static_cast<unsigned>(__builtin_ctzll(bits));
        bits &= bits - 1;
        return true;
    };
    if (!next_end() || !field_text_double(s, static_cast<unsigned>(end), t)) return false;
    // A sample's two parts together when both are plain, else one by one.
    for (std::int32_t j = 0; j < m; ++j) {
        if (!next_end()) return false;
        const char* const a = s + start + 1;
        const unsigned a_length = static_cast<unsigned>(end - start - 1);
        if (!next_end()) return false;
        const char* const b = s + start + 1;
        const unsigned b_length = static_cast<unsigned>(end - start - 1);
        __m128i a_digits;
        __m128i b_digits;
        PlainDecimal a_form;
        PlainDecimal b_form;
        if (plain_digits(a, a_length, a_digits, a_form) && plain_digits(b, b_length, b_digits, b_form)) {
            plain_single_pair(a_digits, a_form, b_digits, b_form, re[j], im[j]);
        } else if (!field_text_single(a, a_length, re[j]) || !field_text_single(b, b_length, im[j])) {
            return false;
        }
    }
    if (end != line_end) return false;  // too many blanks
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

}  // namespace optcomb::detail
