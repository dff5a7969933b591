// The quick cases of the number texts (number_text.h) and of result-file
// lines, inline for the loops that write many of them: the layouts of 7 and
// of 16 digits, for "%.7g" of a widened single and "%.16g" of a double (a
// run's two), each with one leading blank unless the text begins with "-".
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/decimal_digits.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define OPTCOMB_PAIRED_PARTS 1
#endif

namespace optcomb::number_layout {

// The text of zero, infinities, NaNs and of the values the rounding refuses
// (halfway points, left to the C library), with the leading blank.
std::size_t special_text(double value, int precision, char* out);

// "00" "01" ... "99".
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_pair(char* out, unsigned n) {
    std::memcpy(out, kPairs + 2 * n, 2);
}

// The layout below handles a number's characters as integers whose byte i
// is the i-th character in memory; that is the order of little-endian platforms.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t kZeroChars = 0x3030303030303030ull;

// The 8 decimal digits of n < 10^8 as byte values, the first digit in the
// top byte: three rounds of splitting every lane into quotient and remainder.
inline std::uint64_t digit_bytes(std::uint32_t n) {
    const std::uint64_t abcd_efgh =
        n + (0x100000000ull - 10000) * ((std::uint64_t{n} * 0x68db8bb) >> 40);
    const std::uint64_t ab_cd_ef_gh =
        abcd_efgh + (0x10000 - 100) * (((abcd_efgh * 0x147b) >> 19) & 0x7f0000007full);
    return ab_cd_ef_gh + (0x100 - 10) * (((ab_cd_ef_gh * 0x67) >> 10) & 0xf000f000f000full);
}

// The 7 digit characters of d (10^6 <= d < 10^7) in memory order (an
// eighth "0" behind them), and how many are left once trailing zeros are dropped.
struct DigitChars {
    std::uint64_t chars;
    int significant;
};

inline DigitChars digit_chars_7(std::uint64_t d) {
    const std::uint64_t bytes =
        digit_bytes(static_cast<std::uint32_t>(d));  // top byte: a leading 0
    // bytes != 0, as d has a first digit.
    return {__builtin_bswap64(bytes << 8) | kZeroChars,
            7 - static_cast<int>(static_cast<unsigned>(__builtin_ctzll(bytes)) / 8)};
}

// Stores the characters (all of the word, whatever lies behind the text).
inline void store(char* p, std::uint64_t chars) {
    std::memcpy(p, &chars, sizeof chars);
}

// "0.000000" as a word in memory order.
inline constexpr std::uint64_t kZeroPoint = 0x3030303030302e30ull;

// The exponent part of exponent notation: "e", the sign, two or three digits.
inline char* put_exponent(char* p, int x) {
    unsigned ax = static_cast<unsigned>(x < 0 ? -x : x);
    p[0] = 'e';
    p[1] = x < 0 ? '-' : '+';
    p += 2;
    if (ax >= 100) {
        *p++ = static_cast<char>('0' + ax / 100);
        ax %= 100;
    }
    put_pair(p, ax);
    return p + 2;
}

// The plain notation of 7 digits with the first at 10^x, -4 <= x < 7, as
// one word and the digits stored once more behind it.  From 1 on the word
// is the digits with the point after x + 1 of them (8 characters), and the
// second store lands behind the text; below 1 the word is "0.000000" and the
// digits follow "0." and -x-1 zeros.
struct PlainLayout {
    std::uint64_t keep_low;   // of the digit characters, those before the point
    std::uint64_t keep_high;  // of the digit characters moved up by one, those behind it
    std::uint64_t fill;       // the point, or "0.000000"
    std::int32_t digits_at;   // of the second store
    std::int32_t point;       // the place of the point
};
inline constexpr std::array<PlainLayout, 11> kPlainLayout = [] {
    std::array<PlainLayout, 11> table{};
    for (int x = -4; x < 7; ++x) {
        PlainLayout& layout = table[static_cast<std::size_t>(x + 4)];
        if (x < 0) {
            layout = PlainLayout{0, 0, kZeroPoint, 1 - x, 1};
        } else {
            const std::uint64_t low = (std::uint64_t{1} << (8 * (x + 1))) - 1;
            const std::uint64_t through_point =
                x == 6 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (x + 2))) - 1;
            layout =
                PlainLayout{low, ~through_point, std::uint64_t{'.'} << (8 * (x + 1)), 8, x + 1};
        }
    }
    return table;
}();

// The "%.7g" layout of d * 10^(x - 6), 10^6 <= d < 10^7, after the sign:
// plain notation for -4 <= x < 7, exponent notation otherwise; trailing
// zeros dropped.  Returns the end of the text.
inline char* layout_7(char* p, DigitChars digits, int x) {
    const std::uint64_t chars = digits.chars;
    const int n = digits.significant;

    if (x >= -4 && x < 7) [[likely]] {
        // Picked by x from a table, as whether a sample lies below 1 is as
        // good as random.  The length is the point's place plus, when digits
        // are left behind it, those and the point: n - x - 1 of them.
        const PlainLayout& plain = kPlainLayout[static_cast<std::size_t>(x + 4)];
        store(p, (chars & plain.keep_low) | ((chars << 8) & plain.keep_high) | plain.fill);
        store(p + plain.digits_at, chars);
        const int behind = n - x - 1;
        return p + plain.point + (behind > 0 ? behind + 1 : 0);
    }
    store(p, chars);
    p[1] = '.';
    store(p + 2, chars >> 8);
    return put_exponent(p + (n > 1 ? n + 1 : 1), x);
}

// The "%.16g" layout of d * 10^(x - 15), 10^15 <= d < 10^16, after the
// sign, from the two words of 8 digit characters each.  Time stamps keep
// their exponent over long runs, so the cases are told apart by branches.
inline char* layout_16(char* p, std::uint64_t d, int x) {
    const std::uint64_t hi = digit_bytes(static_cast<std::uint32_t>(d / 100000000));
    const std::uint64_t lo = digit_bytes(static_cast<std::uint32_t>(d % 100000000));
    // Trailing zero digits: those of the low half, and when all 8 of them
    // are zeros, those of the high half too (without a branch).
    // hi != 0, as d has a first digit; the top bit keeps the count of the
    // low half defined (7 for a zero half, made 8 by the flag).
    const unsigned low_empty = lo == 0 ? 1 : 0;
    const unsigned low_zeros =
        static_cast<unsigned>(__builtin_ctzll(lo | (std::uint64_t{1} << 63))) / 8 + low_empty;
    const unsigned high_zeros = static_cast<unsigned>(__builtin_ctzll(hi)) / 8;
    const int n = 16 - static_cast<int>(low_zeros + (high_zeros & (0 - low_empty)));
    const std::uint64_t head = __builtin_bswap64(hi) | kZeroChars;
    const std::uint64_t tail = __builtin_bswap64(lo) | kZeroChars;

    if (x >= 0 && x < 16) [[likely]] {
        // The point after x + 1 digits: within the first word or the second.
        store(p, head);
        p[x + 1] = '.';
        if (x < 7) {
            store(p + x + 2, head >> (8 * (x + 1)));
            store(p + 9, tail);
        } else {
            store(p + 8, tail);
            p[x + 1] = '.';
            store(p + x + 2,
                  tail >> (8 * (x < 15 ? x - 7 : 7)));  // nothing shows behind 16 integer digits
        }
        return p + (n > x + 1 ? n + 1 : x + 1);
    }
    if (x < 0 && x >= -4) {
        store(p, kZeroPoint);  // "0." and -x-1 zeros
        store(p + 1 - x, head);
        store(p + 9 - x, tail);
        return p + 1 - x + n;
    }
    store(p, head);
    p[1] = '.';
    store(p + 2, head >> 8);
    store(p + 9, tail);
    return put_exponent(p + (n > 1 ? n + 1 : 1), x);
}

[[gnu::always_inline]] inline std::size_t text_7_digits(float value, char* out) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    digits::Decimal dec;
    if (!digits::round_single_to_7_digits(std::bit_cast<float>(bits & 0x7fffffff), dec))
        [[unlikely]]
        return special_text(static_cast<double>(value), 7, out);
    out[0] = (bits >> 31) != 0 ? '-' : ' ';
    return static_cast<std::size_t>(layout_7(out + 1, digit_chars_7(dec.digits), dec.exp10) - out);
}

// 10^(7 - x) for x in [-4, 6], exactly: a distance counted in units of 10^-8
// times this is counted in units of the 16th digit, 10^(x - 15).
inline constexpr std::array<double, 11> kSixteenthDigitScale = {1e11, 1e10, 1e9, 1e8, 1e7, 1e6,
                                                                1e5,  1e4,  1e3, 1e2, 1e1};

// The integer digits of the last time stamp of 1 or more, which runs of
// consecutive stamps share, with what follows from them.
struct StampHead {
    std::uint64_t low =
        std::uint64_t{1}
        << 63;  // n of the integer digits followed by 8 zeros (none yet: beyond every n)
    std::uint64_t chars = 0;    // the digits, the first in the lowest byte, then "."
    double scale = 0;           // 10^(7 - x), x + 1 being the count of digits
    std::uint64_t shown = 0;    // x + 1
    double low_value = 0x1p63;  // low as a double (exact)
};

// The head of the integer part whole, 1 <= whole < 10^7.
inline void set_stamp_head(StampHead& head, std::uint64_t whole) {
    int digits = 1;
    while (digits < 7 && whole >= digits::kPow10Exact[static_cast<std::size_t>(digits)]) ++digits;
    const std::uint64_t chars =
        (__builtin_bswap64(digit_bytes(static_cast<std::uint32_t>(whole))) | kZeroChars) >>
        (8 * (8 - digits));
    head.low = whole * 100000000;
    head.low_value = static_cast<double>(head.low);
    head.chars = chars | std::uint64_t{'.'} << (8 * digits);
    head.scale = kSixteenthDigitScale[static_cast<std::size_t>(digits - 1 + 4)];
    head.shown = static_cast<std::uint64_t>(digits);
}

// What follows from u + 4, u in [-4, 4]: the word of digits behind the
// eighth fractional one (nines below s, zeros above it), the unit taken
// from s, the last digit (10 + u below s, u above it), and the end of the
// text: 17 characters on from its start for u other than 0 (given as 17
// and no mask), the end of the fractional digits of s for u = 0 (given as 0
// and a mask of ones).
struct UnitTail {
    std::uint64_t fill;
    std::uint64_t borrow;
    std::uint64_t digit;
    std::uint64_t fixed_end;
    std::uint64_t keep_end;
};
inline constexpr std::array<UnitTail, 9> kUnitTail = [] {
    std::array<UnitTail, 9> table{};
    for (int u = -4; u <= 4; ++u) {
        const bool below = u < 0;
        table[static_cast<std::size_t>(u + 4)] =
            UnitTail{below ? 0x3939393939393939ull : kZeroChars, below ? 1u : 0u,
                     static_cast<std::uint64_t>('0' + u + (below ? 10 : 0)), u == 0 ? 0u : 17u,
                     u == 0 ? ~std::uint64_t{0} : 0};
    }
    return table;
}();

// The length of the fractional digits of s and their point for the count
// of trailing zero bits of their digit bytes with the top bit set (none
// for a whole s): the lowest set bit of a nonzero digit byte is one of its
// four low bits, so one more than the count, over 8, counts the zero bytes.
inline constexpr std::array<std::uint8_t, 64> kFractionLength = [] {
    constexpr std::uint8_t by_zero_bytes[9] = {9, 8, 7, 6, 5, 4, 3, 2, 0};
    std::array<std::uint8_t, 64> table{};
    for (std::size_t bit = 0; bit < 64; ++bit) table[bit] = by_zero_bytes[(bit + 1) / 8];
    return table;
}();

// The distance t of a from s in units of its 16th digit, as q = (t + 4.5) *
// 2^32 to the nearest integer: t + 1.5 * 2^20 has a unit of 2^-32 for |t| <
// 2^19 (q is off by 1/2 at most).  A larger |t| gives a difference of the
// bits beyond 2^51 (or a wrapped negative one), so that one comparison
// keeps t in (-4.5, 4.5); u + 4 is then the integer part of q, and its
// fraction must stay 2^-30 away from a whole.  Returns 0 for any other t.
inline std::uint64_t sixteenth_digit_distance(double t) {
    constexpr double kRounder = 0x1.8p20;
    constexpr std::uint64_t kOffset =
        std::bit_cast<std::uint64_t>(kRounder) - (std::uint64_t{9} << 31);
    const std::uint64_t q = std::bit_cast<std::uint64_t>(t + kRounder) - kOffset;
    if (q >= std::uint64_t{9} << 32 || static_cast<std::uint32_t>(q + 4) <= 8) return 0;
    return q;
}
// Below a whole s or a power of ten s, t > -0.0499 only (see below).
inline constexpr std::uint64_t kWholeFloor = static_cast<std::uint64_t>((4.5 - 0.0499) * 0x1p32);

// The quick path below for s below 1, n in [10^4, 10^8): "0.", the 8
// fractional digits (-x-1 zeros leading them, x in [-4, -1]), then 7 - x
// digits ending at p + 16 - x.  r is a * 10^8 - n.
inline char* near_decimal_text_below_one(std::uint64_t n, double r, char* p) {
    if (n - 10000 >= 100000000 - 10000) return nullptr;
    const int x = -4 + (n >= 100000 ? 1 : 0) + (n >= 1000000 ? 1 : 0) + (n >= 10000000 ? 1 : 0);
    const std::uint64_t q =
        sixteenth_digit_distance(r * kSixteenthDigitScale[static_cast<std::size_t>(x + 4)]);
    if (q == 0) return nullptr;
    if (n == digits::kPow10Exact[static_cast<std::size_t>(x + 8)] && q <= kWholeFloor)
        return nullptr;
    const UnitTail& tail = kUnitTail[static_cast<std::size_t>(q >> 32)];
    const std::uint64_t frac_bytes = digit_bytes(static_cast<std::uint32_t>(n - tail.borrow));
    store(p, kZeroPoint);
    store(p + 2, __builtin_bswap64(frac_bytes) | kZeroChars);
    store(p + 10, tail.fill);
    store(p + 18, tail.fill);
    p[16 - x] = static_cast<char>(tail.digit);
    const unsigned zero_bits =
        static_cast<unsigned>(__builtin_ctzll(frac_bytes));  // frac_bytes != 0
    return p + ((q >> 32) == 4 ? 1 + kFractionLength[zero_bits] : 17 - x);
}

// The time stamps' quick path.  s = n / 10^8 for the integer n in [10^4,
// 10^15) nearest to a * 10^8 has at most 16 digits: its integer digits, the
// point and 8 fractional digits.  The positive value a lies u units of the
// 16th digit of s away from it, and when u is in [-4, 4] and the distance is
// clear of a halfway point, rounding a to 16 digits gives the digits of s,
// then 7 - x more digits behind its eighth fractional one (10^x being the
// first digit's power) holding u: for u > 0, zeros and u; for u < 0, s less
// one unit of 10^-8, nines and 10 + u; for u = 0 none, and s shows without
// its trailing zeros.  Below a power of ten s, where the unit of a is ten
// times finer, and below a whole s, where the unit taken would borrow from
// the integer digits, a is left to the full rounding unless it lies within a
// twentieth of a unit.
// Writes the text at p and returns its end, or returns nullptr for any other
// value (zero, subnormals, infinities, NaNs and negative values among them);
// head keeps the integer digits for the next call.
inline char* near_decimal_text(double a, std::uint64_t bits, char* p, StampHead& head) {
    // The nearest integer by the addition of 2^52, whose unit is 1 below
    // 2^52: no conversion to and from an integer on the way to r below.
    // From 2^52 on (infinity included) the difference of the bits is 2^52 or
    // more, below 1/2 it is 0, and for a negative a (or a NaN) it is beyond
    // 2^63 (wrapped), so one comparison keeps n in a range.
    constexpr double kIntegerUnit = 0x1p52;
    const double n_plus = a * 1e8 + kIntegerUnit;
    const std::uint64_t n =
        std::bit_cast<std::uint64_t>(n_plus) - std::bit_cast<std::uint64_t>(kIntegerUnit);
    const double n_value = n_plus - kIntegerUnit;  // exact
    // a * 10^8 - n, exactly but for the last rounding: a = high + low with
    // 19 significant bits in high (10^8 has 19 as well), so both products
    // are exact, and so is high * 10^8 - n, two values within a factor 2.
    // r is off by at most 2^-52 of itself, t by 2^-51, far less than the margins.
    const double high = std::bit_cast<double>(bits & ~((std::uint64_t{1} << 34) - 1));
    const double low = a - high;
    const double r = (high * 1e8 - n_value) + low * 1e8;

    // s of 1 or more, whose integer digits are mostly those of the stamp
    // before: x = shown - 1 in [0, 6], and the 7 - x digits behind the
    // eighth fractional one end at p + 16.
    std::uint64_t frac = n - head.low;
    if (frac >= 100000000) [[unlikely]] {
        if (n - 100000000 >= 1000000000000000 - 100000000)
            return near_decimal_text_below_one(n, r, p);
        set_stamp_head(head, n / 100000000);
        frac = n - head.low;
    }
    const std::uint64_t q = sixteenth_digit_distance(r * head.scale);
    if (q == 0) return nullptr;
    // s is whole, or a power of ten.
    if (frac == 0 && q <= kWholeFloor) [[unlikely]]
        return nullptr;
    // The fractional digits of s, or of s less one unit of 10^-8 (frac is
    // not 0 then), and behind them the word of zeros or nines.
    const UnitTail& tail = kUnitTail[static_cast<std::size_t>(q >> 32)];
    const std::uint64_t frac_bytes = digit_bytes(static_cast<std::uint32_t>(frac - tail.borrow));
    const std::uint64_t shown = head.shown;
    store(p, head.chars);
    store(p + shown + 1, __builtin_bswap64(frac_bytes) | kZeroChars);
    store(p + shown + 9, tail.fill);
    p[16] = static_cast<char>(tail.digit);
    // u = 0: the fractional digits once trailing zeros are dropped.  Whether
    // u is 0 is as good as random where the 16th digit is finer than the
    // spacing of the values: the end is picked without a branch.
    const unsigned zero_bits =
        static_cast<unsigned>(__builtin_ctzll(frac_bytes | (std::uint64_t{1} << 63)));
    return p + (tail.fixed_end | ((shown + kFractionLength[zero_bits]) & tail.keep_end));
}

// "%.16g" of any value with the leading blank, by the full rounding: what
// the quick path below leaves (out of line, away from the loops).
std::size_t double_text_rounded(double value, char* out);

[[gnu::always_inline]] inline std::size_t double_text(double value, char* out, StampHead& head) {
    out[0] = ' ';
    if (char* end = near_decimal_text(value, std::bit_cast<std::uint64_t>(value), out + 1, head))
        [[likely]]
        return static_cast<std::size_t>(end - out);
    return double_text_rounded(value, out);
}

// The blank and the sign in front of a single's text, and "0.0000" behind
// them, as a word in memory order; the minus is 13 above the blank.
inline constexpr std::uint64_t kBlankZeroPoint = 0x303030302e302020ull;
inline constexpr std::uint64_t kMinusOverBlank = std::uint64_t{'-' - ' '} << 8;
// The same for a positive and a negative single.
inline constexpr std::uint64_t kBlankSignZeroPoint[2] = {kBlankZeroPoint,
                                                         kBlankZeroPoint + kMinusOverBlank};

// A line's single behind the blank that parts it from the number before:
// that blank, the single's blank or minus and its digits.  Returns the end,
// or nullptr for zero, non-finite and refused values (and then has written
// nothing that counts).
[[gnu::always_inline]] inline char* line_text_7_digits(std::uint32_t bits, char* p) {
    digits::Decimal dec;
    if (!digits::round_single_to_7_digits(std::bit_cast<float>(bits & 0x7fffffff), dec))
        [[unlikely]]
        return nullptr;
    const std::uint64_t bytes =
        digit_bytes(static_cast<std::uint32_t>(dec.digits));  // top byte: a leading 0
    const std::uint64_t chars = __builtin_bswap64(bytes << 8) | kZeroChars;
    const int zeros = static_cast<int>(static_cast<unsigned>(__builtin_ctzll(bytes)) /
                                       8);  // trailing zero digits
    const std::uint64_t sign =
        static_cast<std::uint64_t>(static_cast<std::int32_t>(bits) >> 31) & kMinusOverBlank;
    const int x = dec.exp10;
    if (x < 0 && x >= -4) [[likely]] {
        // Samples mostly lie below 1: the blanks, "0." and -x-1 zeros, then
        // the digits, 10 - x - zeros characters in all.
        store(p, kBlankZeroPoint + sign);
        store(p + 3 - x, chars);
        return p + 10 - x - zeros;
    }
    const std::uint16_t blanks = static_cast<std::uint16_t>(0x2020 + sign);
    std::memcpy(p, &blanks, 2);
    return layout_7(p + 2, DigitChars{chars, 7 - zeros}, x);
}

// A part's text behind the blank that parts it from the number before, from
// its 7 digit characters (an eighth "0" behind them), how many of them are
// left once trailing zeros are dropped, and x, the power of ten of the first.
[[gnu::always_inline]] inline char* put_part_7_digits(char* p, std::uint64_t chars, int significant,
                                                      int x, std::uint32_t bits) {
    const std::uint64_t sign =
        static_cast<std::uint64_t>(static_cast<std::int32_t>(bits) >> 31) & kMinusOverBlank;
    if (x < 0 && x >= -4) [[likely]] {
        // Samples mostly lie below 1: the blanks, "0." and -x-1 zeros, then
        // the digits.
        store(p, kBlankZeroPoint + sign);
        store(p + 3 - x, chars);
        return p + 3 - x + significant;
    }
    const std::uint16_t blanks = static_cast<std::uint16_t>(0x2020 + sign);
    std::memcpy(p, &blanks, 2);
    return layout_7(p + 2, DigitChars{chars, significant}, x);
}

#if OPTCOMB_PAIRED_PARTS
// The 8 decimal digits of each of two numbers below 10^8, held in the low
// 32 bits of the two 64-bit lanes, as bytes of 0 .. 9 in memory order (the
// first digit in the lowest byte of its lane): split into halves of 4
// digits (the quotient by 10^4 from one 32 x 32-bit product), each half into
// pairs, each pair into digits, all lanes at once.  In 16-bit lanes, x / 100
// = (x * 5243) >> 19 for x < 10^4 and y / 10 = (y * 6554) >> 16 for y < 100.
inline __m128i digit_bytes_pair(__m128i n) {
    const __m128i high4 = _mm_srli_epi64(_mm_mul_epu32(n, _mm_set1_epi64x(0x68db8bb)), 40);
    const __m128i low4 = _mm_sub_epi32(n, _mm_mul_epu32(high4, _mm_set1_epi64x(10000)));
    // 32-bit lanes: the high half, then the low half of each number.
    const __m128i halves = _mm_or_si128(high4, _mm_slli_epi64(low4, 32));
    const __m128i high2 = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi32(5243)), 3);
    const __m128i low2 = _mm_sub_epi16(halves, _mm_mullo_epi16(high2, _mm_set1_epi32(100)));
    // 16-bit lanes: the pairs of digits, in order.
    const __m128i pairs = _mm_or_si128(high2, _mm_slli_epi32(low2, 16));
    // The tens in the low byte, the ones (pairs - 10 * tens) in the high
    // one: tens + 256 * (pairs - 10 * tens) = 256 * pairs - 2559 * tens (one
    // product, which the compiler would otherwise turn into four steps).
    __m128i times_2559 = _mm_set1_epi16(2559);
    __asm__("" : "+x"(times_2559));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    return _mm_sub_epi16(_mm_slli_epi16(pairs, 8), _mm_mullo_epi16(tens, times_2559));
}

// The least single from 10^-4 on (0.0001f lies below it) and 1.0f: the
// magnitudes whose 7 digits have their first at 10^-4 .. 10^-1, unless they
// round up to the next power of ten.
inline constexpr std::uint32_t kPlainBelowOneFirst = 0x38d1b718;
inline constexpr std::uint32_t kPlainBelowOneEnd = 0x3f800000;

// Both parts of a line behind the time stamp, each behind its blank: the
// two singles rounded to 7 digits together, the way round_single_to_7_digits
// rounds one (the same products and sums of doubles, in the two lanes of one
// register), and their digits taken out together.  Returns the end, or
// nullptr when either part is zero, subnormal, infinite, NaN, within reach of
// a halfway point or rounds up to the next power of ten (and then has
// written nothing that counts).
[[gnu::always_inline]] inline char* line_parts_7_digits(std::uint32_t re_bits,
                                                        std::uint32_t im_bits, char* p) {
    const std::uint32_t re_abs = re_bits & 0x7fffffff;
    const std::uint32_t im_abs = im_bits & 0x7fffffff;
    // The entries of 32 bytes at the exponent fields times 32.
    const auto scale_of = [](std::uint32_t bits) -> const digits::SingleFieldScale& {
        static_assert(sizeof(digits::SingleFieldScale) == 32);
        return *reinterpret_cast<const digits::SingleFieldScale*>(
            reinterpret_cast<const char*>(digits::single_field_scale.data()) +
            ((bits >> 18) & 0x1fe0));
    };
    const digits::SingleFieldScale& re_scale = scale_of(re_bits);
    const digits::SingleFieldScale& im_scale = scale_of(im_bits);
    const std::int64_t re_eight = re_abs >= re_scale.eight_digits ? 1 : 0;
    const std::int64_t im_eight = im_abs >= im_scale.eight_digits ? 1 : 0;
    // 32-bit lanes: the two magnitudes, then two zeros.
    const __m128i magnitudes = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(re_abs)),
                                                  _mm_cvtsi32_si128(static_cast<int>(im_abs)));
    const __m128d widened = _mm_cvtps_pd(_mm_castsi128_ps(magnitudes));  // exact
    const __m128d power =
        _mm_loadh_pd(_mm_load_sd(&re_scale.power[re_eight]), &im_scale.power[im_eight]);
    constexpr double kRounder = 0x1.8p25;
    constexpr std::uint64_t kOffset =
        std::bit_cast<std::uint64_t>(kRounder) - (std::uint64_t{1} << 26) - 1;
    const __m128i h = _mm_sub_epi64(
        _mm_castpd_si128(_mm_add_pd(_mm_mul_pd(widened, power), _mm_set1_pd(kRounder))),
        _mm_set1_epi64x(static_cast<long long>(kOffset)));
    const __m128i d = _mm_srli_epi64(h, 27);
    // What the rounding refuses, in any lane: low 27 bits of h of 2 or less,
    // and d = 10^7.
    const __m128i refused = _mm_or_si128(
        _mm_cmpgt_epi32(_mm_set_epi32(0, 3, 0, 3),
                        _mm_and_si128(h, _mm_set1_epi64x((std::int64_t{1} << 27) - 1))),
        _mm_cmpeq_epi32(d, _mm_set_epi32(-1, 10000000, -1, 10000000)));
    // Magnitudes m outside [first, end) (m - first + INT_MIN is then no
    // 32-bit integer below INT_MIN + end - first), zero, subnormal, infinite
    // and NaN ones among them.
    constexpr int kFirstToMin = static_cast<int>(0x80000000u - kPlainBelowOneFirst);
    constexpr int kLastPlain =
        static_cast<int>(0x80000000u + (kPlainBelowOneEnd - 1 - kPlainBelowOneFirst));
    const __m128i outside = _mm_cmpgt_epi32(
        _mm_add_epi32(magnitudes, _mm_set_epi32(INT32_MIN, INT32_MIN, kFirstToMin, kFirstToMin)),
        _mm_set_epi32(0, 0, kLastPlain, kLastPlain));
    // d < 10^7: the first of its 8 digits is a 0, moved out.
    const __m128i digits = _mm_srli_epi64(digit_bytes_pair(d), 8);
    const std::uint64_t re_digits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
    const std::uint64_t im_digits =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
    // The byte of the last nonzero digit (the first digit, in the lowest
    // byte, is nonzero unless the part is refused; the lowest bit keeps the
    // count defined then).
    const std::uint32_t re_last =
        static_cast<std::uint32_t>(__builtin_clzll(re_digits | 1) ^ 63) >> 3;
    const std::uint32_t im_last =
        static_cast<std::uint32_t>(__builtin_clzll(im_digits | 1) ^ 63) >> 3;
    // -x, 10^x being the power of ten of the first digit.
    const std::int64_t re_minus_x = re_scale.minus_exp10 - re_eight;
    const std::int64_t im_minus_x = im_scale.minus_exp10 - im_eight;
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(outside, refused))) != 0) [[unlikely]] {
        // Some part at 1 or more, below 10^-4 or refused.
        const __m128i abnormal =
            _mm_cmpgt_epi32(_mm_add_epi32(magnitudes, _mm_set_epi32(0, 0, 0x7f800000, 0x7f800000)),
                            _mm_set_epi32(0x7fffffff, 0x7fffffff, -0x01000001, -0x01000001));
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(abnormal, refused))) != 0) return nullptr;
        char* const re_end =
            put_part_7_digits(p, re_digits | kZeroChars, static_cast<int>(re_last) + 1,
                              static_cast<int>(-re_minus_x), re_bits);
        return put_part_7_digits(re_end, im_digits | kZeroChars, static_cast<int>(im_last) + 1,
                                 static_cast<int>(-im_minus_x), im_bits);
    }
    // Both below 1: the blanks, "0." and -x-1 zeros, then the digits.
    const auto below_one = [](char* at, std::uint64_t chars, std::uint64_t last,
                              std::int64_t minus_x, std::uint32_t bits) {
        store(at, kBlankSignZeroPoint[bits >> 31]);
        store(at + 3 + minus_x, chars);
        return at + 4 + minus_x + last;
    };
    char* const re_end = below_one(p, re_digits | kZeroChars, re_last, re_minus_x, re_bits);
    return below_one(re_end, im_digits | kZeroChars, im_last, im_minus_x, im_bits);
}
#else
[[gnu::always_inline]] inline char* line_parts_7_digits(std::uint32_t re_bits,
                                                        std::uint32_t im_bits, char* p) {
    char* const re_end = line_text_7_digits(re_bits, p);
    return re_end != nullptr ? line_text_7_digits(im_bits, re_end) : nullptr;
}
#endif

// Both parts of a line behind the time stamp, each behind its blank, one
// after the other and each by text_7_digits (out of line); returns the end.
char* parts_text_one_by_one(std::uint32_t re_bits, std::uint32_t im_bits, char* p);

// The rest of a line behind its time stamp, which ends at p: both parts and
// CR LF.  Returns the end of the line.
[[gnu::always_inline]] inline char* parts_and_line_end(const float* re, const float* im, char* p) {
    std::uint32_t re_bits, im_bits;
    std::memcpy(&re_bits, re, sizeof re_bits);
    std::memcpy(&im_bits, im, sizeof im_bits);
    char* const end = line_parts_7_digits(re_bits, im_bits, p);
    // A rare value (zero, infinite, NaN, halfway): both parts one at a time.
    p = end != nullptr ? end : parts_text_one_by_one(re_bits, im_bits, p);
    const std::uint16_t line_end = '\r' | '\n' << 8;
    std::memcpy(p, &line_end, 2);
    return p + 2;
}

// One line of the result file from the time stamp at t and the parts at re
// and im: the time stamp, a blank, the real part, a blank, the imaginary
// part and CR LF; returns its length.  head carries the time stamp's
// integer digits from one line to the next.  The parts are read only once
// the time stamp is written (the line's bytes may alias them), so that they
// need not wait in memory meanwhile.
[[gnu::always_inline]] inline std::size_t result_line_at(const double* t, const float* re_at,
                                                         const float* im_at, char* out,
                                                         StampHead& head) {
    char* const p = out + double_text(*t, out, head);
    return static_cast<std::size_t>(parts_and_line_end(re_at, im_at, p) - out);
}

// Lines [0, count) of the result file from the arrays t, re and im, one
// after another from out: the lines result_line_at writes, head carried
// alike.  out has room for count * kResultLineMax bytes and does not overlap
// the arrays.  Returns the end of the last line.
char* result_lines(const double* t, const float* re, const float* im, std::size_t count, char* out,
                   StampHead& head);

// The same from the values.
[[gnu::always_inline]] inline std::size_t result_line(double t, float re, float im, char* out,
                                                      StampHead& head) {
    return result_line_at(&t, &re, &im, out, head);
}

}  // namespace optcomb::number_layout
