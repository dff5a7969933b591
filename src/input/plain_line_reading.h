// The quickest reading: a plain line as one record, from masks of its bytes
// by kind.  The blanks, points, minus signs and digits of 64 bytes are found
// at once, the form of every field in them is checked on those masks together
// (plain_form_faults), and each field then takes a few bit operations to
// locate its digits and point.
//
// Everything here is a template of the instruction set Isa (Isa::wide: AVX2,
// BMI1 and POPCNT, else the baseline SSE2), compiled once for each set by the
// record loops (record_loops.h); it includes nothing but record_loop.h (see
// there why).
#pragma once

#include "input/record_loop.h"

namespace optcomb::detail {

#if defined(OPTCOMB_PLAIN_FIELDS)

// The vectors of the line reading: 32 bytes in the wide instructions, else 16.
template <bool Wide>
struct LineVectors {
    using type = __m128i;
};
template <>
struct LineVectors<true> {
    using type = __m256i;
};
template <class Isa>
using LineVector = typename LineVectors<Isa::wide>::type;

template <class Isa>
inline __attribute__((always_inline)) LineVector<Isa> line_vector_of(char c) {
    if constexpr (Isa::wide)
        return _mm256_set1_epi8(c);
    else
        return _mm_set1_epi8(c);
}

// The bytes the classification compares with, made once for a record loop
// (the compiler would otherwise build them anew for every line).
template <class Isa>
struct LineConstants {
    LineVector<Isa> blank;
    LineVector<Isa> point;
    LineVector<Isa> minus;
    LineVector<Isa> digit_shift;  // "0" to "9" moved to the bottom of the signed range
    LineVector<Isa> digit_limit;
};

template <class Isa>
inline __attribute__((always_inline)) LineConstants<Isa> line_constants() {
    LineConstants<Isa> k{line_vector_of<Isa>(' '), line_vector_of<Isa>('.'),
                         line_vector_of<Isa>('-'),
                         line_vector_of<Isa>(static_cast<char>(0x80 - '0')),
                         line_vector_of<Isa>(static_cast<char>(-128 + 10))};
    // Opaque from here on: kept in registers or taken from the stack.
    asm("" : "+x"(k.blank), "+x"(k.point), "+x"(k.minus), "+x"(k.digit_shift), "+x"(k.digit_limit));
    return k;
}

// The bits of the 64 bytes of a and b (32 each) that are v, and those that are
// digits.
template <class Isa>
inline __attribute__((always_inline)) std::uint64_t wide_bits_equal_to(__m256i a, __m256i b,
                                                                       __m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v))) |
           static_cast<std::uint64_t>(
               static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v))))
               << 32;
}

template <class Isa>
inline __attribute__((always_inline)) std::uint64_t wide_digit_bits(__m256i a, __m256i b,
                                                                    const LineConstants<Isa>& k) {
    const __m256i da = _mm256_cmpgt_epi8(k.digit_limit, _mm256_add_epi8(a, k.digit_shift));
    const __m256i db = _mm256_cmpgt_epi8(k.digit_limit, _mm256_add_epi8(b, k.digit_shift));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(da)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(db))) << 32;
}

// The same for the 64 bytes of x[0 .. 4).
template <class Isa>
inline __attribute__((always_inline)) std::uint64_t bits_equal_to(const __m128i* x, __m128i v) {
    return static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[0], v))) |
           static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[1], v))) << 16 |
           static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[2], v))) << 32 |
           static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[3], v))) << 48;
}

template <class Isa>
inline __attribute__((always_inline)) std::uint64_t digit_bits(const __m128i* x,
                                                               const LineConstants<Isa>& k) {
    const auto digits = [&](__m128i v) __attribute__((always_inline)) {
        return static_cast<std::uint64_t>(
            byte_mask(_mm_cmplt_epi8(_mm_add_epi8(v, k.digit_shift), k.digit_limit)));
    };
    return digits(x[0]) | digits(x[1]) << 16 | digits(x[2]) << 32 | digits(x[3]) << 48;
}

template <class Isa>
inline __attribute__((always_inline)) void classify_line_bytes(const char* p, LineBytes& bytes,
                                                               const LineConstants<Isa>& k) {
    if constexpr (Isa::wide) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        bytes.blank = wide_bits_equal_to<Isa>(a, b, k.blank);
        bytes.point = wide_bits_equal_to<Isa>(a, b, k.point);
        bytes.minus = wide_bits_equal_to<Isa>(a, b, k.minus);
        bytes.other = ~(wide_digit_bits<Isa>(a, b, k) | bytes.blank | bytes.point | bytes.minus);
    } else {
        const __m128i x[4] = {load16(p), load16(p + 16), load16(p + 32), load16(p + 48)};
        bytes.blank = bits_equal_to<Isa>(x, k.blank);
        bytes.point = bits_equal_to<Isa>(x, k.point);
        bytes.minus = bits_equal_to<Isa>(x, k.minus);
        bytes.other = ~(digit_bits<Isa>(x, k) | bytes.blank | bytes.point | bytes.minus);
    }
}

// The next field of the line s: it starts at `start` and ends at the lowest
// bit of ends; its end and its point are taken out of ends and points, which
// hold none in front of it, and start moves to the field behind it.  ends
// must not be empty.
template <class Isa>
inline __attribute__((always_inline)) void next_line_field(const char* s, unsigned& start,
                                                           std::uint64_t& ends,
                                                           std::uint64_t& points, LineField& f) {
    const std::uint64_t end_bit = ends & (0 - ends);
    f.end = static_cast<unsigned>(__builtin_ctzll(ends));
    ends ^= end_bit;
    const std::uint64_t own = points & (end_bit - 1);
    points ^= own;
    // A minus begins a field or is not in the line (the form is checked).
    const unsigned negative = s[start] == '-';
    const unsigned point_at = static_cast<unsigned>(__builtin_ctzll(own | end_bit));
    f.count = f.end - start - negative - static_cast<unsigned>(own != 0);
    f.kind = plain_field_kind(negative, point_at, f.end);
    start = f.end + 1;
}

// The digits of the field, one to a byte (0 to 9) and right-aligned, as
// gather_digits gives them; in the wide instructions by one shuffle.
template <class Isa>
inline __attribute__((always_inline)) __m128i line_field_digits(const char* s, const LineField& f) {
    if constexpr (Isa::wide) {
        const __m128i take = _mm_load_si128(
            reinterpret_cast<const __m128i*>(kDigitShuffles.of[f.kind & 31][f.count]));
        return _mm_shuffle_epi8(_mm_sub_epi8(load16(s + f.end - 16), _mm_set1_epi8('0')), take);
    } else {
        return gather_digits(s, f.end, f.count, f.kind);
    }
}

// Digit pairs, then groups of four, of two fields' digits side by side.
template <class Isa>
inline __attribute__((always_inline)) __m256i digit_quads_of_two(__m128i low, __m128i high) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i digits = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i tens = _mm256_set1_epi32(0x0001000A);
    const __m256i pairs =
        _mm256_packs_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(digits, zero), tens),
                           _mm256_madd_epi16(_mm256_unpackhi_epi8(digits, zero), tens));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
}

// The tenths and zero signs of two kinds, side by side.
template <class Isa>
inline __attribute__((always_inline)) __m256d scales_of_two(unsigned low, unsigned high) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(&kPlainTables.scale[low].tenth)),
                                _mm_load_pd(&kPlainTables.scale[high].tenth), 1);
}

// The single values of four fields, the parts of two samples (a, b) and
// (c, d), into re[0], im[0], re[1] and im[1] in the wide instructions: for
// each sample exactly what plain_single_pair gives (the same integers,
// products, sums and roundings, four lanes at once; where one lies near a
// midpoint between singles all four take the divisions, which give every
// value that the product does not fail).
template <class Isa>
inline __attribute__((always_inline)) void line_single_quad(__m128i digits_a, unsigned kind_a,
                                                            __m128i digits_b, unsigned kind_b,
                                                            __m128i digits_c, unsigned kind_c,
                                                            __m128i digits_d, unsigned kind_d,
                                                            float* re, float* im) {
    // The leading and trailing eight digits of a, b | c, d; then the four
    // integers, exact in double precision by way of 2^52.
    const __m256i eights =
        _mm256_madd_epi16(_mm256_packs_epi32(digit_quads_of_two<Isa>(digits_a, digits_c),
                                             digit_quads_of_two<Isa>(digits_b, digits_d)),
                          _mm256_set1_epi32(0x00012710));
    const __m256i w = _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)),
                                       _mm256_srli_epi64(eights, 32));
    const __m256d two52 = _mm256_set1_pd(0x1p52);
    const __m256d wd =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(w, _mm256_castpd_si256(two52))), two52);
    const __m256d scale_ac = scales_of_two<Isa>(kind_a, kind_c);
    const __m256d scale_bd = scales_of_two<Isa>(kind_b, kind_d);
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(wd, _mm256_unpacklo_pd(scale_ac, scale_bd)),
                                    _mm256_unpackhi_pd(scale_ac, scale_bd));
    // The test of lanes_near_single_midpoint, in four lanes.
    const __m256i low =
        _mm256_add_epi32(_mm256_and_si256(_mm256_castpd_si256(q), _mm256_set1_epi64x(0x1FFFFFFF)),
                         _mm256_set1_epi64x(kMidpointShift));
    const unsigned near = static_cast<unsigned>(_mm256_movemask_epi8(
                              _mm256_cmpgt_epi32(_mm256_set1_epi32(kMidpointLimit), low))) &
                          0x0F0F0F0Fu;
    if (near != 0) {
        alignas(32) double v[4];
        _mm256_store_pd(v, wd);
        const auto divided = [](double w_k, unsigned kind) __attribute__((always_inline)) {
            return static_cast<float>(w_k / kPlainTables.divisor[kind] +
                                      kPlainTables.scale[kind].zero_sign);
        };
        re[0] = divided(v[0], kind_a);
        im[0] = divided(v[1], kind_b);
        re[1] = divided(v[2], kind_c);
        im[1] = divided(v[3], kind_d);
        return;
    }
    // a, b, c, d as singles, then a, c to re and b, d to im.
    const __m128 f = _mm256_cvtpd_ps(q);
    const __m128 parts = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_pi(reinterpret_cast<__m64*>(re), parts);
    _mm_storeh_pi(reinterpret_cast<__m64*>(im), parts);
}

// The masks of the fields of 64 characters that end at or before the bit
// stop (the line's LF or a blank), when each is a plain number
// (plain_form_faults) of at most 15 characters: the fields' ends and points.
// With a time stamp, the first field may be longer.
template <class Isa>
inline __attribute__((always_inline)) bool plain_window(const LineBytes& bytes, std::uint64_t stop,
                                                        bool with_stamp, std::uint64_t& ends,
                                                        std::uint64_t& points) {
    const std::uint64_t inside = stop - 1;
    PlainMasks f;
    f.ends = (bytes.blank & inside) | stop;
    f.starts = (f.ends << 1) | 1u;
    f.within = inside & ~f.ends;
    f.points = bytes.point & inside;
    f.minus = bytes.minus & inside;
    f.other = 0;  // the window ends at its first other byte
    // The characters of the sample fields, 16 of them in a row in one field.
    std::uint64_t samples = with_stamp ? f.within & (0 - ((f.ends & (0 - f.ends)) << 1)) : f.within;
    samples &= samples >> 1;
    samples &= samples >> 2;
    samples &= samples >> 4;
    samples &= samples >> 8;
    ends = f.ends;
    points = f.points;
    return (plain_form_faults(f) | samples) == 0;
}

// The time stamp of a line, the first field of ends; start moves behind it,
// and its end and point are taken out of ends and points.
template <class Isa>
inline __attribute__((always_inline)) bool line_time_stamp(const char* s, unsigned& start,
                                                           std::uint64_t& ends,
                                                           std::uint64_t& points, LineStamp& t) {
    const unsigned t_end = static_cast<unsigned>(__builtin_ctzll(ends));
    if (t_end > kPlainCharacters) {
        // A long stamp: the window's masks have checked its form.  In the
        // wide loops its value is made once the line's fields are read
        // (long_stamp_value), by a call: inlined there, it takes registers
        // from the short stamps.
        const std::uint64_t t_bit = ends & (0 - ends);
        const std::uint64_t t_point = points & (t_bit - 1);
        if constexpr (Isa::wide) {
            t.long_point = t_point;
            t.long_end = t_end;
        } else if (!long_plain_stamp(s, t_end, t_point, t.value)) {
            return false;
        }
        t.as_digits = false;
        ends ^= t_bit;
        points &= 0 - t_bit;
        start = t_end + 1;
        return true;
    }
    LineField f;
    next_line_field<Isa>(s, start, ends, points, f);
    t.w = digits_value(line_field_digits<Isa>(s, f));
    t.kind = f.kind;
    t.as_digits = true;
    return true;
}

// The value of a long stamp that line_time_stamp left to be made, in the
// wide loops; true for every other stamp.
template <class Isa>
inline __attribute__((always_inline)) bool long_stamp_value(const char* s, LineStamp& t) {
    if constexpr (Isa::wide) {
        if (!t.as_digits) return long_plain_stamp_called(s, t.long_end, t.long_point, t.value);
    }
    return true;
}

// When the line at s (avail characters of it in the buffer) is at most 63
// characters long, ends at an LF and holds exactly 2m + 1 fields, each plain
// (a time stamp of 16 to 19 digits may also be a long plain field), separated
// by single blanks: its stamp into t (whose line_stamp_value is what reading
// the field gives), its values into re[0 .. m) and im[0 .. m) as reading the
// fields one by one gives them, and its length without the LF into
// line_end.  Otherwise false (t, re and im may have been written); long_line
// tells whether the line has no line end in its first 64 characters.
template <class Isa>
inline __attribute__((always_inline)) bool read_short_plain_line(
    const char* s, std::size_t avail, std::int32_t m, LineStamp& t, float* re, float* im,
    std::size_t& line_end, bool& long_line, const LineConstants<Isa>& k) {
    LineBytes bytes;
    classify_line_bytes<Isa>(s, bytes, k);
    long_line = bytes.other == 0;
    if (long_line) return false;
    const unsigned length = static_cast<unsigned>(__builtin_ctzll(bytes.other));
    if (s[length] != '\n' || length >= avail) return false;
    line_end = length;
    std::uint64_t ends;
    std::uint64_t points;
    if (!plain_window<Isa>(bytes, std::uint64_t{1} << length, true, ends, points)) return false;
    unsigned start = 0;
    if (!line_time_stamp<Isa>(s, start, ends, points, t)) return false;
    std::int32_t j = 0;
    if constexpr (Isa::wide) {
        // The fields are counted at once; each is located and gathered in
        // turn, so that only its digits and kind stay.
        if (__builtin_popcountll(ends) != 2 * m) return false;
        for (; j + 2 <= m; j += 2) {
            __m128i digits[4];
            unsigned kind[4];
            for (int q = 0; q < 4; ++q) {
                LineField f;
                next_line_field<Isa>(s, start, ends, points, f);
                digits[q] = line_field_digits<Isa>(s, f);
                kind[q] = f.kind;
            }
            line_single_quad<Isa>(digits[0], kind[0], digits[1], kind[1], digits[2], kind[2],
                                  digits[3], kind[3], re + j, im + j);
        }
    }
    for (; j < m; ++j) {
        LineField a;
        LineField b;
        if (ends == 0) return false;
        next_line_field<Isa>(s, start, ends, points, a);
        if (ends == 0) return false;
        next_line_field<Isa>(s, start, ends, points, b);
        plain_single_pair(line_field_digits<Isa>(s, a), a.kind, line_field_digits<Isa>(s, b),
                          b.kind, re[j], im[j]);
    }
    return ends == 0 && long_stamp_value<Isa>(s, t);
}

// The sample fields of a long line met so far, in the wide instructions:
// all of them are gathered before they are converted four at a time (a field
// takes two characters at least, so a line read here has no more than
// kMostFields).  Nothing in the baseline instructions, which convert each
// sample as its imaginary part is met.
template <class Isa, bool Wide = Isa::wide>
struct PendingFields {};

template <class Isa>
struct PendingFields<Isa, true> {
    static constexpr unsigned kMostFields = kPlainLineCharacters / 2;
    __m128i digits[kMostFields];
    unsigned kind[kMostFields];
};

// The same for a line of up to kPlainLineCharacters characters: the line
// is classified 64 characters at a time, each time from the start of the
// first field not yet read, and the fields that end in those 64 are read.
template <class Isa>
inline __attribute__((always_inline)) bool read_plain_line(const char* s, std::size_t avail,
                                                           std::int32_t m, LineStamp& t, float* re,
                                                           float* im, std::size_t& line_end,
                                                           const LineConstants<Isa>& k) {
    std::size_t base = 0;
    std::int32_t j = 0;
    PendingFields<Isa> pending;
    unsigned found = 0;  // wide: the fields in pending
    // Baseline: a sample's real part waiting for its imaginary part.
    bool have_real = false;
    __m128i real_digits = _mm_setzero_si128();
    unsigned real_kind = 0;
    for (;;) {
        const char* const w = s + base;
        LineBytes bytes;
        classify_line_bytes<Isa>(w, bytes, k);
        // The window ends at the LF, or else at its last blank.
        const bool last = bytes.other != 0;
        unsigned stop;
        if (last) {
            stop = static_cast<unsigned>(__builtin_ctzll(bytes.other));
            if (w[stop] != '\n') return false;
        } else {
            if (bytes.blank == 0) return false;
            stop = 63 - static_cast<unsigned>(__builtin_clzll(bytes.blank));
        }
        if (base + stop >= avail) return false;
        std::uint64_t ends;
        std::uint64_t points;
        if (!plain_window<Isa>(bytes, std::uint64_t{1} << stop, base == 0, ends, points))
            return false;
        unsigned start = 0;
        if (base == 0 && !line_time_stamp<Isa>(s, start, ends, points, t)) return false;
        while (ends != 0) {
            LineField f;
            next_line_field<Isa>(w, start, ends, points, f);
            const __m128i digits = line_field_digits<Isa>(w, f);
            if constexpr (Isa::wide) {
                pending.digits[found] = digits;
                pending.kind[found] = f.kind;
                ++found;
            } else if (!have_real) {
                if (j == m) return false;
                real_digits = digits;
                real_kind = f.kind;
                have_real = true;
            } else {
                plain_single_pair(real_digits, real_kind, digits, f.kind, re[j], im[j]);
                ++j;
                have_real = false;
            }
        }
        if (last) {
            line_end = base + stop;
            if constexpr (Isa::wide) {
                if (found != 2 * static_cast<unsigned>(m)) return false;
                for (; j + 2 <= m; j += 2) {
                    const unsigned q = 2 * static_cast<unsigned>(j);
                    line_single_quad<Isa>(pending.digits[q], pending.kind[q], pending.digits[q + 1],
                                          pending.kind[q + 1], pending.digits[q + 2],
                                          pending.kind[q + 2], pending.digits[q + 3],
                                          pending.kind[q + 3], re + j, im + j);
                }
                if (j < m) {
                    const unsigned q = 2 * static_cast<unsigned>(j);
                    plain_single_pair(pending.digits[q], pending.kind[q], pending.digits[q + 1],
                                      pending.kind[q + 1], re[j], im[j]);
                }
                return long_stamp_value<Isa>(s, t);
            } else {
                return j == m && long_stamp_value<Isa>(s, t);
            }
        }
        base += stop + 1;
        if (base + 64 > kPlainLineCharacters) return false;
    }
}

#else

// Without SSE2 every line is read field by field.
template <class Isa>
struct LineConstants {};

template <class Isa>
inline LineConstants<Isa> line_constants() {
    return {};
}

template <class Isa>
inline bool read_short_plain_line(const char*, std::size_t, std::int32_t, LineStamp&, float*,
                                  float*, std::size_t&, bool& long_line,
                                  const LineConstants<Isa>&) {
    long_line = false;
    return false;
}

template <class Isa>
inline bool read_plain_line(const char*, std::size_t, std::int32_t, LineStamp&, float*, float*,
                            std::size_t&, const LineConstants<Isa>&) {
    return false;
}

#endif

}  // namespace optcomb::detail
