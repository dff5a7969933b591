// The grammar of a plain number, in one place: its form (an optional leading
// minus, then digits with at most one point among them, at least one digit),
// the gathering of its digits into one integer, and its value.  Each quick
// reading finds its fields its own way (a whole line from masks of its bytes,
// a line cut at its blanks, a field at the read position, the scanner's text)
// and then goes through these three: plain_form_faults on the masks of the
// field's bytes, gather_digits, and the value of the PlainNumber that they
// make.  The value is the one that the exact conversion of the same text
// gives (field_conversion.h), bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define OPTCOMB_PLAIN_FIELDS 1
#endif

#include "input/field_characters.h"
#include "numeric/extended.h"

namespace optcomb::detail {

static_assert(quick_forms_hold(), "a plain number is made of a minus, digits and a point");

// A plain number of the short form, at most this many characters: its digits
// then form an integer below 10^15, exact in double precision.
inline constexpr unsigned kPlainCharacters = 15;

// A plain number as its reading leaves it: the integer w of its digits and its
// kind, one index for its sign and its point: 32 for a leading minus, plus the
// number of digits after the point, or plus kNoPoint without a point (an
// integer field, which the exact reading converts as an integer).
struct PlainNumber {
    std::uint64_t w;
    unsigned kind;
};

inline constexpr unsigned kNoPoint = 31;
inline constexpr unsigned kMinusKind = 32;

// The powers of ten of a kind: its value is w / divisor[kind] + zero_sign
// (the division correctly rounded, as w and 10^scale are exact), or nearly
// w * tenth[kind] + zero_sign.  The zero added is +0 for an integer, so that
// "-0" reads +0 as its integer does, and -0 with a point, which leaves every
// value alone ("-0.0" stays -0).
struct alignas(16) PlainScale {
    double tenth;
    double zero_sign;
};

// With those, in one table (one base address for all): ramp holds 16 zero
// bytes, then 32 of all ones; the 16 bytes from ramp + k take the last k bytes
// (k below 16), or all of them (k = kNoPoint).
struct alignas(64) PlainTables {
    unsigned char ramp[64];
    PlainScale scale[64];
    double divisor[64];
};

inline constexpr PlainTables kPlainTables = [] {
    PlainTables tables{};
    for (unsigned k = 16; k < 48; ++k) tables.ramp[k] = 0xFF;
    double power = 1.0;
    double tenth[16];
    double divisor[16];
    const double tenths[16] = {1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                               1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
    for (unsigned k = 0; k < 16; ++k) {
        divisor[k] = power;
        tenth[k] = tenths[k];
        power *= 10.0;
    }
    for (unsigned negative = 0; negative < 2; ++negative) {
        const double sign = negative != 0 ? -1.0 : 1.0;
        for (unsigned k = 0; k < 16; ++k) {
            tables.scale[kMinusKind * negative + k] = {sign * tenth[k], -0.0};
            tables.divisor[kMinusKind * negative + k] = sign * divisor[k];
        }
        tables.scale[kMinusKind * negative + kNoPoint] = {sign, 0.0};
        tables.divisor[kMinusKind * negative + kNoPoint] = sign;
    }
    return tables;
}();

// The value of a plain number in double precision: one division (a quotient
// by -10^k is the negated quotient, rounded alike).
inline double plain_double(const PlainNumber& d) {
    return static_cast<double>(static_cast<std::int64_t>(d.w)) / kPlainTables.divisor[d.kind] +
           kPlainTables.scale[d.kind].zero_sign;
}

// The product by the tenth lies within 3 units in the last place of the
// double value; unless it lies within this many units of a midpoint between
// two singles, both round to the same single, and otherwise the division
// decides.
inline constexpr std::uint64_t kProductUnits = 8;

// The single value of a plain number: the rounding of its double value, had
// by the product where that is sure to round alike.
inline float plain_single(const PlainNumber& d) {
    double q =
        static_cast<double>(static_cast<std::int64_t>(d.w)) * kPlainTables.scale[d.kind].tenth +
        kPlainTables.scale[d.kind].zero_sign;
    if (near_single_midpoint(q, kProductUnits)) q = plain_double(d);
    return static_cast<float>(q);
}

#if defined(OPTCOMB_PLAIN_FIELDS)

// The bytes of a stretch of text, one bit a byte: the characters of its
// fields (within), the byte that ends each field (ends), each field's first
// byte (starts), and among the characters the points, the minus signs and the
// bytes that are none of a digit, a point or a minus (other).  A reader of one
// field may count a minus that does not begin it among the other bytes: it
// is a fault either way.
struct PlainMasks {
    std::uint64_t within;
    std::uint64_t ends;
    std::uint64_t starts;
    std::uint64_t points;
    std::uint64_t minus;
    std::uint64_t other;
};

// The form of every field at once, as the bits of its faults (0: every field
// is a plain number): a byte that is no digit, point or minus; an empty field
// (its end is its start); a minus that does not begin its field; a second
// point (adding a field's points to the run of its characters carries the
// first one to its end, and the second stays); a field without a digit (the
// run of signs at its start reaches its end).
inline __attribute__((always_inline)) std::uint64_t plain_form_faults(const PlainMasks& f) {
    const std::uint64_t signs = f.points | f.minus;
    return f.other | (f.ends & f.starts) | (f.minus & ~f.starts) |
           ((f.within + f.points) & f.points) | ((signs + (signs & f.starts)) & f.ends);
}

// The kind of a field whose form is plain: negative is 1 for its leading
// minus, point_at the place of its point, or of its end without a point.
constexpr unsigned plain_field_kind(unsigned negative, unsigned point_at, unsigned end) {
    return kMinusKind * negative + ((end - 1 - point_at) & 31);
}

// The place of the lowest point of points, or end where it holds none.
inline unsigned point_or_end(std::uint64_t points, unsigned end) {
    return static_cast<unsigned>(__builtin_ctzll(points | std::uint64_t{1} << end));
}

inline unsigned byte_mask(__m128i m) {
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// The bytes of x that are decimal digits, in two operations: "0" to "9" moved
// to the bottom of the signed range, where nothing else lands.
inline unsigned digit_mask(__m128i x) {
    return byte_mask(_mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                    _mm_set1_epi8(static_cast<char>(-128 + 10))));
}

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The count digits of a field that end at s + end, one to a byte (0 to 9) and
// right-aligned in 16 bytes: the digits after the point from the bytes that
// end at s + end, those before it from the bytes one further to the front
// (the kind tells how many lie after it).  The 17 bytes in front of s + end
// must lie inside the buffer.
inline __attribute__((always_inline)) __m128i gather_digits(const char* s, unsigned end,
                                                            unsigned count, unsigned kind) {
    const __m128i y = load16(s + end - 16);
    const __m128i z = load16(s + end - 17);
    const __m128i take = load16(kPlainTables.ramp + (kind & 31));
    const __m128i keep = load16(kPlainTables.ramp + count);
    const __m128i joined = _mm_or_si128(_mm_and_si128(take, y), _mm_andnot_si128(take, z));
    return _mm_and_si128(_mm_sub_epi8(joined, _mm_set1_epi8('0')), keep);
}

// The same for count digits without a point among them.
inline __attribute__((always_inline)) __m128i gather_integer_digits(const char* s, unsigned end,
                                                                    unsigned count) {
    return _mm_and_si128(_mm_sub_epi8(load16(s + end - 16), _mm_set1_epi8('0')),
                         load16(kPlainTables.ramp + count));
}

// For the wide line reading: the shuffle of the 16 bytes that end at a
// field's end to the digits that gather_digits gives (by the field's kind
// without its sign and its number of digits): the last k bytes as they are,
// those before the point one place further to the front, zeros in front of
// the digits.
struct alignas(64) DigitShuffles {
    unsigned char of[32][16][16];
};

inline constexpr DigitShuffles kDigitShuffles = [] {
    DigitShuffles table{};
    for (unsigned scale = 0; scale < 32; ++scale) {
        for (unsigned count = 0; count < 16; ++count) {
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned r = 15 - i;  // the place from the right
                unsigned char from = 0x80;  // a zero
                if (r < count) {
                    from = static_cast<unsigned char>(r < scale || scale == kNoPoint ? 15 - r
                                                                                     : 14 - r);
                }
                table.of[scale][count][i] = from;
            }
        }
    }
    return table;
}();

// Digit pairs, then groups of four, of 16 digit bytes.
inline __m128i digit_quads(__m128i digits) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(0x0001000A);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
}

// The integer of 16 digit bytes.
inline std::uint64_t digits_value(__m128i digits) {
    const __m128i quads = digit_quads(digits);
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x00012710));
    const std::uint64_t halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    return (halves & 0xFFFFFFFFu) * 100000000u + (halves >> 32);
}

// The masks of the first k of 16 bytes.
alignas(32) inline constexpr std::uint16_t kLowBits[16] = {
    0x0,  0x1,   0x3,   0x7,   0xF,   0x1F,   0x3F,   0x7F,
    0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// The masks of one field s[0 .. n) of at most 15 characters, from the 16 bytes
// at s (digit: the digits among them).
inline __attribute__((always_inline)) PlainMasks field_masks(__m128i x, unsigned digit,
                                                             const char* s, unsigned n) {
    const std::uint64_t within = kLowBits[n & 15];
    PlainMasks f;
    f.within = within;
    f.ends = std::uint64_t{1} << n;
    f.starts = 1;
    f.points = byte_mask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.'))) & within;
    f.minus = s[0] == '-';
    f.other = within & ~(digit | f.points | f.minus);
    return f;
}

inline __attribute__((always_inline)) PlainMasks field_masks(const char* s, unsigned n) {
    const __m128i x = load16(s);
    return field_masks(x, digit_mask(x), s, n);
}

// The kind and digits of a field whose masks show a plain form.
inline __attribute__((always_inline)) void plain_field_digits(const char* s, unsigned n,
                                                              const PlainMasks& f, __m128i& digits,
                                                              PlainNumber& number) {
    const auto negative = static_cast<unsigned>(f.minus);
    number.kind = plain_field_kind(negative, point_or_end(f.points, n), n);
    const unsigned count = n - negative - static_cast<unsigned>(f.points != 0);
    digits = gather_digits(s, n, count, number.kind);
}

// A plain number of the short form, s[0 .. n) with n at most 15: true with its
// kind and its digits (one to a byte, right-aligned; number.w is left for the
// caller).  The 16 bytes from s and the 17 in front of s + n must lie inside
// the buffer.
inline __attribute__((always_inline)) bool read_plain_digits(const char* s, unsigned n,
                                                             __m128i& digits, PlainNumber& number) {
    if (n - 1 >= kPlainCharacters) return false;
    const PlainMasks f = field_masks(s, n);
    if (plain_form_faults(f) != 0) return false;
    plain_field_digits(s, n, f, digits, number);
    return true;
}

// The same for a plain number at s that ends at the first byte that none of
// its bytes is (no digit, point or leading minus), n: for a reading that
// finds the field's end by the number.  False where that byte is not among
// the first 16, or what stands before it is no plain number.
inline __attribute__((always_inline)) bool read_plain_prefix(const char* s, unsigned& n,
                                                             __m128i& digits, PlainNumber& number) {
    const __m128i x = load16(s);
    const unsigned digit = digit_mask(x);
    const unsigned point = byte_mask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
    n = static_cast<unsigned>(
        __builtin_ctz(~(digit | point | static_cast<unsigned>(s[0] == '-')) | 0x10000u));
    if (n - 1 >= kPlainCharacters) return false;
    const PlainMasks f = field_masks(x, digit, s, n);
    if (plain_form_faults(f) != 0) return false;
    plain_field_digits(s, n, f, digits, number);
    return true;
}

// The same with the integer of the digits.
inline __attribute__((always_inline)) bool read_plain_number(const char* s, unsigned n,
                                                             PlainNumber& number) {
    __m128i digits;
    if (!read_plain_digits(s, n, digits, number)) return false;
    number.w = digits_value(digits);
    return true;
}

// The lanes of q (two values) whose products may round otherwise than their
// quotients (see plain_single): the 29 bits that a single drops lie within
// kProductUnits of 2^28.  Those bits are moved so that the range from
// 2^28 - kProductUnits to 2^28 + kProductUnits starts the signed range: one
// comparison.  A mask with one bit for each lane.
inline constexpr long long kMidpointShift = 0x80000000ll - ((1ll << 28) - kProductUnits);
inline constexpr int kMidpointLimit = INT32_MIN + 2 * static_cast<int>(kProductUnits) + 1;

inline __attribute__((always_inline)) unsigned lanes_near_single_midpoint(__m128d q) {
    const __m128i low =
        _mm_add_epi32(_mm_and_si128(_mm_castpd_si128(q), _mm_set1_epi64x(0x1FFFFFFF)),
                      _mm_set1_epi64x(kMidpointShift));
    return byte_mask(_mm_cmplt_epi32(low, _mm_set1_epi32(kMidpointLimit))) & 0x0F0Fu;
}

// The single values of two plain numbers at once (a sample's real and
// imaginary part), from their digits and kinds, as plain_single gives them:
// the two integers side by side, exact in double precision by way of 2^52,
// one product and one sum for both; where either lies near a midpoint, both
// take the divisions.
inline __attribute__((always_inline)) void plain_single_pair(__m128i digits_a, unsigned kind_a,
                                                             __m128i digits_b, unsigned kind_b,
                                                             float& value_a, float& value_b) {
    const __m128d scale_a = _mm_load_pd(&kPlainTables.scale[kind_a].tenth);
    const __m128d scale_b = _mm_load_pd(&kPlainTables.scale[kind_b].tenth);
    const __m128d tenth = _mm_unpacklo_pd(scale_a, scale_b);
    const __m128d zero_sign = _mm_unpackhi_pd(scale_a, scale_b);
    const __m128i eights = _mm_madd_epi16(
        _mm_packs_epi32(digit_quads(digits_a), digit_quads(digits_b)), _mm_set1_epi32(0x00012710));
    // The leading and trailing eight digits of a, then of b.
    const __m128i w = _mm_add_epi64(_mm_mul_epu32(eights, _mm_set1_epi64x(100000000)),
                                    _mm_srli_epi64(eights, 32));
    const __m128d two52 = _mm_set1_pd(0x1p52);
    const __m128d wd =
        _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(w, _mm_castpd_si128(two52))), two52);
    const __m128d q = _mm_add_pd(_mm_mul_pd(wd, tenth), zero_sign);
    // The divisions, where they decide.
    const auto divide = [&](double w_a, double w_b) __attribute__((always_inline)) {
        value_a = static_cast<float>(w_a / kPlainTables.divisor[kind_a] +
                                     kPlainTables.scale[kind_a].zero_sign);
        value_b = static_cast<float>(w_b / kPlainTables.divisor[kind_b] +
                                     kPlainTables.scale[kind_b].zero_sign);
    };
    if (lanes_near_single_midpoint(q) != 0) {
        divide(_mm_cvtsd_f64(wd), _mm_cvtsd_f64(_mm_unpackhi_pd(wd, wd)));
        return;
    }
    const __m128 f = _mm_cvtpd_ps(q);
    value_a = _mm_cvtss_f32(f);
    value_b = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
}

#endif

}  // namespace optcomb::detail
