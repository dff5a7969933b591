// The quick reading of one field at a time: a plain field ("-0.001234567",
// "1234.000125", "42") found in the next 16 bytes has its form checked and its
// digits gathered by one look, and its value follows in one correctly rounded
// operation; anything else goes to the field scanner.  The conversions of
// plain fields here serve the line and record readings too.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define OPTCOMB_PLAIN_FIELDS 1
#endif

#include "input/field_characters.h"
#include "input/field_scanner.h"
#include "input/input_text_file.h"
#include "numeric/extended.h"

namespace optcomb {

namespace detail {

// The value of a field whose whole text is s[0 .. n) (as the scanner would
// store it) when it is not plain but made only of digits, signs, points and
// "e" or "E", and at most 67 characters long: the field conversion of that
// text.  False for any other text (then the caller reads the field the long
// way, from its start).
bool other_field_double(const char* s, unsigned n, double& value);
bool other_field_single(const char* s, unsigned n, float& value);

#if defined(OPTCOMB_PLAIN_FIELDS)

static_assert(quick_forms_hold(), "a plain field is a minus, digits and a point");

// The loads of the quick reading reach 17 bytes in front of a field and 16
// behind the read position; the record reading 63 behind the buffer's text.
static_assert(kInputHeadroom >= 17 + 1 && kInputTailSlack >= 64 + 16);

// A ramp of 16 zero bytes and 16 bytes of all ones: the 16 bytes from
// kRamp + 16 - k select the positions k and above.
alignas(64) inline constexpr unsigned char kRamp[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Divisors with the field's sign (a quotient by -10^k is the negated
// quotient, rounded alike), and the nearest doubles of their reciprocals.
alignas(64) inline constexpr double kSignedPowerOfTen[2][16] = {
    {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15},
    {-1e0, -1e1, -1e2, -1e3, -1e4, -1e5, -1e6, -1e7, -1e8, -1e9, -1e10, -1e11, -1e12, -1e13, -1e14,
     -1e15}};
alignas(64) inline constexpr double kSignedTenth[2][16] = {
    {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14,
     1e-15},
    {-1e0, -1e-1, -1e-2, -1e-3, -1e-4, -1e-5, -1e-6, -1e-7, -1e-8, -1e-9, -1e-10, -1e-11, -1e-12,
     -1e-13, -1e-14, -1e-15}};

// The masks of the first k of 16 bytes.
alignas(32) inline constexpr std::uint16_t kLowBits[16] = {
    0x0,  0x1,   0x3,   0x7,   0xF,   0x1F,   0x3F,   0x7F,
    0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Added to a value: +0 turns the -0 of the integer field "-0" into +0 (as its
// integer reads), -0 leaves every value alone (-0 stays -0 for "-0.0").
inline constexpr double kZeroSign[2] = {0.0, -0.0};

inline unsigned byte_mask(__m128i m) {
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// The bytes of x that are decimal digits, in two operations: "0" to "9" moved
// to the bottom of the signed range, where nothing else lands.
inline unsigned digit_mask(__m128i x) {
    return byte_mask(_mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                    _mm_set1_epi8(static_cast<char>(-128 + 10))));
}

// A plain field: 1 to 15 characters, an optional leading minus, then digits
// with at most one point, at least one digit.  Its value is w / 10^scale with
// w below 10^15, so w is exact in double precision and the one division is
// the correctly rounded result; an integer field (no point) has at most 15
// characters, so its integer conversion cannot wrap and gives w itself.
struct PlainDecimal {
    std::uint64_t w;
    unsigned scale;      // digits after the point
    unsigned negative;   // 1 with the leading minus
    unsigned has_point;  // 1 with a point (the field is floating)
};

// The count digits that end at s + end, a point among them when has_point is
// 1 with scale digits after it, one to a byte (0 to 9) and right-aligned in
// 16 bytes: the fraction from the bytes that end at s + end, the integer part
// from the bytes one further to the front.  The 17 bytes in front of s + end
// must lie inside the buffer.
inline __attribute__((always_inline)) __m128i gather_digits(const char* s, unsigned end,
                                                            unsigned count, unsigned has_point,
                                                            unsigned scale) {
    const unsigned from_y = (16 - scale) & (0 - has_point);
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + end - 16));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + end - 17));
    const __m128i take_y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRamp + 16 - from_y));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRamp + count));
    const __m128i joined = _mm_or_si128(_mm_and_si128(take_y, y), _mm_andnot_si128(take_y, z));
    return _mm_and_si128(_mm_sub_epi8(joined, _mm_set1_epi8('0')), keep);
}

// Checks the form of s[0 .. n) and gathers its digits, one to a byte (0 to 9),
// right-aligned in 16 bytes; d.w is left for the caller.  The 16 bytes from s
// and the 17 in front of s + n must lie inside the buffer.
inline __attribute__((always_inline)) bool plain_digits(const char* s, unsigned n, __m128i& digits,
                                                        PlainDecimal& d) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const unsigned field = kLowBits[n & 15];
    const unsigned digit = digit_mask(x);
    const unsigned point = byte_mask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.'))) & field;
    const unsigned lead = s[0] == '-';
    const unsigned has_point = point != 0;
    const unsigned count = n - lead - has_point;  // digits
    // One test for the whole form: its parts fall at random.  A leading
    // minus is the lowest bit of field & ~digit, so subtracting lead clears it.
    const unsigned bad =
        static_cast<unsigned>(n > 15) | static_cast<unsigned>(((field & ~digit) - lead) != point) |
        static_cast<unsigned>((point & (point - 1)) != 0) | static_cast<unsigned>(count - 1 >= 15);
    if (bad != 0) return false;
    const unsigned point_at = static_cast<unsigned>(__builtin_ctz(point | (1u << n)));
    d.scale = n - point_at - has_point;
    d.negative = lead;
    d.has_point = has_point;
    digits = gather_digits(s, n, count, has_point, d.scale);
    return true;
}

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

// The plain field's form and the integer of its digits.
inline __attribute__((always_inline)) bool plain_decimal(const char* s, unsigned n,
                                                         PlainDecimal& d) {
    __m128i digits;
    if (!plain_digits(s, n, digits, d)) return false;
    d.w = digits_value(digits);
    return true;
}

// The double value of a plain field: one division.
inline double plain_double(const PlainDecimal& d) {
    return static_cast<double>(static_cast<std::int64_t>(d.w)) /
               kSignedPowerOfTen[d.negative][d.scale] +
           kZeroSign[d.has_point];
}

// The single value of a plain field, the rounding of its double value.  The
// product by the reciprocal lies within 3 units in the last place of the
// double value; unless it lies that close to a midpoint between two singles
// (the 29 bits that the single drops are then near 2^28), both round to the
// same single, and otherwise the division decides.
inline float plain_single(const PlainDecimal& d) {
    double q =
        static_cast<double>(static_cast<std::int64_t>(d.w)) * kSignedTenth[d.negative][d.scale] +
        kZeroSign[d.has_point];
    if (near_single_midpoint(q, 8)) q = plain_double(d);
    return static_cast<float>(q);
}

// The single values of two plain fields at once (a sample's real and
// imaginary part), from their digits and the tenths and zero signs of their
// scales, as plain_single gives them: the two integers side by side, exact in
// double precision by way of 2^52, one product and one sum for both.  Where
// the product lies near a midpoint between singles, divide(w_a, w_b) gives
// the two values by the divisions instead.
template <typename Divide>
inline __attribute__((always_inline)) void plain_singles_of_pair(__m128i digits_a, __m128i digits_b,
                                                                 __m128d tenth, __m128d zero_sign,
                                                                 Divide divide, float& value_a,
                                                                 float& value_b) {
    const __m128i eights = _mm_madd_epi16(
        _mm_packs_epi32(digit_quads(digits_a), digit_quads(digits_b)), _mm_set1_epi32(0x00012710));
    // The leading and trailing eight digits of a, then of b.
    const __m128i w = _mm_add_epi64(_mm_mul_epu32(eights, _mm_set1_epi64x(100000000)),
                                    _mm_srli_epi64(eights, 32));
    const __m128d two52 = _mm_set1_pd(0x1p52);
    const __m128d wd =
        _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(w, _mm_castpd_si128(two52))), two52);
    const __m128d q = _mm_add_pd(_mm_mul_pd(wd, tenth), zero_sign);
    // The 29 bits that a single drops, near 2^28 in either value: the
    // divisions decide (see plain_single).  The 29 bits are moved so that
    // the range 2^28 - 8 to 2^28 + 8 starts the signed range: one comparison.
    const __m128i low =
        _mm_add_epi32(_mm_and_si128(_mm_castpd_si128(q), _mm_set1_epi64x(0x1FFFFFFF)),
                      _mm_set1_epi64x(0x80000000ll - (0x10000000 - 8)));
    const unsigned near = byte_mask(_mm_cmplt_epi32(low, _mm_set1_epi32(INT32_MIN + 17))) & 0x0F0Fu;
    if (near != 0) {
        divide(_mm_cvtsd_f64(wd), _mm_cvtsd_f64(_mm_unpackhi_pd(wd, wd)));
        return;
    }
    const __m128 f = _mm_cvtpd_ps(q);
    value_a = _mm_cvtss_f32(f);
    value_b = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
}

// The same for two plain fields read by plain_digits.
inline __attribute__((always_inline)) void plain_single_pair(__m128i digits_a,
                                                             const PlainDecimal& a,
                                                             __m128i digits_b,
                                                             const PlainDecimal& b, float& value_a,
                                                             float& value_b) {
    plain_singles_of_pair(
        digits_a, digits_b,
        _mm_set_pd(kSignedTenth[b.negative][b.scale], kSignedTenth[a.negative][a.scale]),
        _mm_set_pd(kZeroSign[b.has_point], kZeroSign[a.has_point]),
        [&](double w_a, double w_b) {
            value_a = static_cast<float>(w_a / kSignedPowerOfTen[a.negative][a.scale] +
                                         kZeroSign[a.has_point]);
            value_b = static_cast<float>(w_b / kSignedPowerOfTen[b.negative][b.scale] +
                                         kZeroSign[b.has_point]);
        },
        value_a, value_b);
}

// The value of the field s[0 .. n) of the file's buffer.
inline __attribute__((always_inline)) bool field_text_double(const char* s, unsigned n,
                                                             double& value) {
    PlainDecimal d;
    if (!plain_decimal(s, n, d)) return other_field_double(s, n, value);
    value = plain_double(d);
    return true;
}

inline __attribute__((always_inline)) bool field_text_single(const char* s, unsigned n,
                                                             float& value) {
    PlainDecimal d;
    if (!plain_decimal(s, n, d)) return other_field_single(s, n, value);
    value = plain_single(d);
    return true;
}

// The separators the extent below tells apart, from the field byte table:
// those consumed with the field (or after its blanks), and the blanks.  Every
// byte below "-" stops a field there (all separators and specials of the
// table lie there, and so do the bytes above 127), and so does any other
// byte of the table that is neither plain nor an exponent letter (a field
// with one of those fails the conversion of its text instead).
inline constexpr ByteList kClosingBytes = bytes_where(closes_separator);
inline constexpr ByteList kBlankBytes =
    bytes_where([](FieldByte b) { return b == FieldByte::blank; });
inline constexpr ByteList kSpecialFromDash = bytes_where(
    [](FieldByte b) { return !is_plain(b) && b != FieldByte::exponent_letter; }, '-', 128);

// The extent of the next field when it starts right at the read position, ends
// within the buffer's next 16 bytes at a closing byte (a comma or LF) or a
// blank, and holds no byte below "-" or above 127 (so no quote, "&", CR or
// zero byte): its length, and how much the field and its separator take.
// False otherwise, and also when the separator needs more than the byte after
// a blank (more blanks, a CR, the end of the buffer).
inline __attribute__((always_inline)) bool next_field_extent(const InputTextFile& file, unsigned& n,
                                                             std::size_t& taken) {
    const char* const s = file.buf + file.pos;
    const std::size_t avail = file.end - file.pos;
    // The buffer has slack behind its end and room in front of its text, so
    // the loads here and in plain_decimal stay inside it.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // The bit past the 16 bytes stands for what lies beyond them.
    const unsigned special = byte_mask(_mm_cmplt_epi8(x, _mm_set1_epi8('-'))) |
                             byte_mask(bytes_in<kSpecialFromDash>(x)) | 0x10000u;
    const unsigned consumed = byte_mask(bytes_in<kClosingBytes>(x));
    const unsigned blank = byte_mask(bytes_in<kBlankBytes>(x));
    n = static_cast<unsigned>(__builtin_ctz(special));
    // A closing byte is consumed with the field; after a blank, a closing
    // byte is consumed too, and another byte is left to begin the next field
    // unless it is special itself.
    const unsigned at_blank = (blank >> n) & 1u;
    const unsigned next_consumed = (consumed >> (n + 1)) & at_blank;
    const unsigned next_special = (special >> (n + 1)) & at_blank;
    taken = n + 1 + next_consumed;
    return (((consumed | blank) >> n) & 1u) != 0 && n + at_blank < avail &&
           (next_special & ~next_consumed) == 0;
}

#endif

}  // namespace detail

namespace detail {

// The quick conversion and the full reading for each of the two field types.
#if defined(OPTCOMB_PLAIN_FIELDS)
inline __attribute__((always_inline)) bool field_text_value(const char* s, unsigned n,
                                                            double& value) {
    return field_text_double(s, n, value);
}
inline __attribute__((always_inline)) bool field_text_value(const char* s, unsigned n,
                                                            float& value) {
    return field_text_single(s, n, value);
}
#endif
inline double read_field_full(InputTextFile& file, double*) {
    return read_double_field_full(file);
}
inline float read_field_full(InputTextFile& file, float*) {
    return read_single_field_full(file);
}

// The next field of the file as a T: the quick reading when the field is
// plain and lies whole in the buffer, else the full one.
template <typename T>
inline __attribute__((always_inline)) T next_field(InputTextFile& file) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    unsigned n;
    std::size_t taken;
    T value;
    if (!file.exact_fields && next_field_extent(file, n, taken) &&
        field_text_value(file.buf + file.pos, n, value)) {
        file.pos += taken;
        return value;
    }
#endif
    return read_field_full(file, static_cast<T*>(nullptr));
}

}  // namespace detail

// The next field of the file as a double or as a single value.
inline __attribute__((always_inline)) double next_double_field(InputTextFile& file) {
    return detail::next_field<double>(file);
}

inline __attribute__((always_inline)) float next_single_field(InputTextFile& file) {
    return detail::next_field<float>(file);
}

}  // namespace optcomb
