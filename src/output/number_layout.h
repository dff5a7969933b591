// The formatters of number texts and of result-file lines, inline for the
// loops that write many of them: "%.7g" of a widened single, "%.16g" of a
// double, each with one leading blank unless the text begins with "-".
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/decimal_digits.h"

namespace optcomb::number_layout {

// The text of zero, infinities, NaNs and of the values the rounding refuses
// (halfway points, left to the C library), with the leading blank.
std::size_t special_text(double value, int precision, char* out);

// "00" "01" ... "99".
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_pair(char* out, unsigned n) { std::memcpy(out, kPairs + 2 * n, 2); }

// The layout below handles a number's characters as integers whose byte i
// is the i-th character in memory; that is the order of little-endian platforms.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t kZeroChars = 0x3030303030303030ull;

// The 8 decimal digits of n < 10^8 as byte values, the first digit in the
// top byte: three rounds of splitting every lane into quotient and remainder.
inline std::uint64_t digit_bytes(std::uint32_t n) {
    const std::uint64_t abcd_efgh = n + (0x100000000ull - 10000) * ((std::uint64_t{n} * 0x68db8bb) >> 40);
    const std::uint64_t ab_cd_ef_gh = abcd_efgh + (0x10000 - 100) * (((abcd_efgh * 0x147b) >> 19) & 0x7f0000007full);
    return ab_cd_ef_gh + (0x100 - 10) * (((ab_cd_ef_gh * 0x67) >> 10) & 0xf000f000f000full);
}

// The 7 digit characters of d (10^6 <= d < 10^7) in memory order, and how
// many are left once trailing zeros are dropped.
struct DigitChars {
    std::uint64_t chars;
    int significant;
};

inline DigitChars digit_chars_7(std::uint64_t d) {
    const std::uint64_t bytes = digit_bytes(static_cast<std::uint32_t>(d));  // top byte: a leading 0
    // bytes != 0, as d has a first digit.
    return {(__builtin_bswap64(bytes) | kZeroChars) >> 8, 7 - static_cast<int>(static_cast<unsigned>(__builtin_ctzll(bytes)) / 8)};
}

// The same for the two numbers of a line's sample at once: with SSE2 both
// split into groups of four digits, all sixteen digits (two of them leading
// zeros) taken out by 16-bit lanes.
struct DigitCharsPair {
    DigitChars first, second;
};

#if defined(__SSE2__)
inline DigitCharsPair digit_chars_7_pair(std::uint64_t d0, std::uint64_t d1) {
    const __m128i both = _mm_set_epi64x(static_cast<long long>(d1), static_cast<long long>(d0));
    // d = high * 10^4 + low in each 64-bit lane: high = d * ceil(2^45 / 10^4) / 2^45.
    const __m128i high = _mm_srli_epi64(_mm_mul_epu32(both, _mm_set1_epi32(static_cast<int>(0xd1b71759))), 45);
    const __m128i low = _mm_sub_epi32(both, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
    // 16-bit lanes [4 high0, 4 low0, 0, 0, 4 high1, 4 low1, 0, 0], then each
    // group of four digits in the four lanes of a 64-bit half.
    const __m128i groups = _mm_slli_epi16(_mm_or_si128(high, _mm_slli_epi64(low, 16)), 2);
    const __m128i highs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(groups, 0x00), 0x00);
    const __m128i lows = _mm_shufflehi_epi16(_mm_shufflelo_epi16(groups, 0x55), 0x55);
    // w / 1000, w / 100, w / 10 and w of 4 w < 2^16: w * 8389 / 2^23,
    // w * 5243 / 2^19, w * 13108 / 2^17 and w * 2^15 / 2^15, each exact for w < 10^4.
    const __m128i divide = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
    const __m128i shift = _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
    const __m128i high_q = _mm_mulhi_epu16(_mm_mulhi_epu16(highs, divide), shift);
    const __m128i low_q = _mm_mulhi_epu16(_mm_mulhi_epu16(lows, divide), shift);
    // Each digit: its quotient less ten times the one of the lane before.
    const __m128i ten = _mm_set1_epi16(10);
    const __m128i high_d = _mm_sub_epi16(high_q, _mm_slli_epi64(_mm_mullo_epi16(high_q, ten), 16));
    const __m128i low_d = _mm_sub_epi16(low_q, _mm_slli_epi64(_mm_mullo_epi16(low_q, ten), 16));
    // Bytes [high0, high1, low0, low1] in groups of four, put in the order [high0, low0, high1, low1].
    const __m128i digits = _mm_shuffle_epi32(_mm_packus_epi16(high_d, low_d), 0xd8);
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    const __m128i chars = _mm_or_si128(digits, _mm_set1_epi8('0'));
    const std::uint64_t first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(chars));
    const std::uint64_t second = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(chars, chars)));
    // Trailing zeros: the leading ones of each number's byte of the mask (never
    // all eight, as the first digit is not 0); the leading 0 digits are dropped.
    const int first_zeros = std::countl_one(static_cast<std::uint8_t>(zeros));
    const int second_zeros = std::countl_one(static_cast<std::uint8_t>(zeros >> 8));
    return {{first >> 8, 7 - first_zeros}, {second >> 8, 7 - second_zeros}};
}
#else
inline DigitCharsPair digit_chars_7_pair(std::uint64_t d0, std::uint64_t d1) { return {digit_chars_7(d0), digit_chars_7(d1)}; }
#endif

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

// The plain notation of 7 digits with the first at 10^x, -4 <= x < 7.  Below
// 1 the head is "0." and -x-1 zeros and all digits follow it; otherwise the
// head is the digits, the point goes after x + 1 of them and the digits
// behind it follow the point.
struct PlainLayout {
    std::uint64_t head_keep;  // of the digit characters
    std::uint64_t head_fill;
    int point;
    int tail_at;
    int drop_bits;  // of the digit characters before the tail
};
inline constexpr std::array<PlainLayout, 11> kPlainLayout = [] {
    std::array<PlainLayout, 11> table{};
    for (int x = -4; x < 7; ++x) {
        table[static_cast<std::size_t>(x + 4)] =
            x < 0 ? PlainLayout{0, kZeroPoint, 1, 1 - x, 0} : PlainLayout{~std::uint64_t{0}, 0, x + 1, x + 2, 8 * (x + 1)};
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
        // A head word, a point and a tail word, picked by x from a table, as
        // whether a sample lies below 1 is as good as random.  The length is
        // the point's place plus, when digits are left behind it, those and
        // the point: n - x - 1 of them.
        const PlainLayout& plain = kPlainLayout[static_cast<std::size_t>(x + 4)];
        store(p, (chars & plain.head_keep) | plain.head_fill);
        p[plain.point] = '.';
        store(p + plain.tail_at, chars >> plain.drop_bits);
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
    const unsigned low_zeros = static_cast<unsigned>(__builtin_ctzll(lo | (std::uint64_t{1} << 63))) / 8 + low_empty;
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
            store(p + x + 2, tail >> (8 * (x < 15 ? x - 7 : 7)));  // nothing shows behind 16 integer digits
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

[[gnu::always_inline]] inline std::size_t single_text(float value, char* out) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7fffffff;
    digits::Decimal dec;
    // Zero and the non-finite values are the ones outside [1, 0x7f800000).
    if (magnitude - 1 >= 0x7f7fffff || !digits::round_single_to_digits(std::bit_cast<float>(magnitude), dec))
        [[unlikely]] return special_text(static_cast<double>(value), 7, out);
    out[0] = (bits >> 31) != 0 ? '-' : ' ';
    return static_cast<std::size_t>(layout_7(out + 1, digit_chars_7(dec.digits), dec.exp10) - out);
}

// 10^(7 - x) for x in [-4, 6], exactly: a distance counted in units of 10^-8
// times this is counted in units of the 16th digit, 10^(x - 15).
inline constexpr std::array<double, 11> kSixteenthDigitScale = {1e11, 1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1};

// The time stamps' quick path.  s = n / 10^8 for the integer n in [10^4,
// 10^15) nearest to a * 10^8 has at most 16 digits: its integer digits, the
// point and 8 fractional digits.  The positive value a lies u units of the
// 16th digit of s away from it, u in [-4, 4] once rounded, and when that
// distance is clear of a halfway point, rounding a to 16 digits gives the
// digits of s, then 7 - x more digits behind its eighth fractional one
// (10^x being the first digit's power) holding u: for u > 0, zeros and u;
// for u < 0, s less one unit of 10^-8, nines and 10 + u; for u = 0 none, and
// s shows without its trailing zeros.  Where s is a power of ten, a below it
// has a unit ten times finer and must lie within a twentieth of one.
// Writes the text at p and returns its end, or returns nullptr for any other value.
inline char* near_decimal_text(double a, std::uint64_t bits, char* p) {
    // The nearest integer by the addition of 2^52, whose unit is 1 below
    // 2^52: no conversion to and from an integer on the way to r below.
    // From 2^52 on (infinity included) the difference of the bits is 2^52 or
    // more, and below 1/2 it is 0, so one comparison keeps n in [10^4, 10^15).
    constexpr double kIntegerUnit = 0x1p52;
    const double n_plus = a * 1e8 + kIntegerUnit;
    const std::uint64_t n = std::bit_cast<std::uint64_t>(n_plus) - std::bit_cast<std::uint64_t>(kIntegerUnit);
    if (n - 10000 >= 1000000000000000 - 10000) return nullptr;
    const double n_value = n_plus - kIntegerUnit;  // exact

    // The power of ten of the first digit of s: a lies in [2^e, 2^(e+1)), so
    // that of a is floor(e * log10(2)) or one more, and s is within a hair of a.
    const int x0 = digits::floor_log10_pow2(static_cast<int>(bits >> 52) - 1023);
    const std::uint64_t first_power = digits::kPow10Exact[static_cast<std::size_t>(x0 + 8)];
    const int x = x0 - 1 + (n >= first_power ? 1 : 0) +
                  (n >= digits::kPow10Exact[static_cast<std::size_t>(x0 + 9)] ? 1 : 0);

    // a * 10^8 - n, exactly but for the last rounding: a = high + low with
    // 19 significant bits in high (10^8 has 19 as well), so both products
    // are exact, and so is high * 10^8 - n, two values within a factor 2.
    // r is off by at most 2^-52 of itself, t by 2^-51, far less than the margins.
    const double high = std::bit_cast<double>(bits & ~((std::uint64_t{1} << 34) - 1));
    const double low = a - high;
    const double r = (high * 1e8 - n_value) + low * 1e8;
    const double t = r * kSixteenthDigitScale[static_cast<std::size_t>(x + 4)];
    if (!(std::fabs(t) < 4)) return nullptr;
    // t rounded to an integer u by the addition of 1.5 * 2^52, whose unit is 1;
    // both subtractions are exact.
    constexpr double kRounder = 0x1.8p52;
    const double rounded = t + kRounder;
    const double rest = t - (rounded - kRounder);
    if (!(std::fabs(rest) < 0.5 - 0x1p-30)) return nullptr;
    // At s = 10^x: below it (t < 0) only within a twentieth of a unit; u < 0 is such a case too.
    if (n == digits::kPow10Exact[static_cast<std::size_t>(x + 8)] && !(t > -0.0499)) return nullptr;

    // Integer digits shown: x + 1, or a single "0" below 1.
    const std::uint64_t whole = n / 100000000;  // below 10^7
    const std::uint64_t frac = n - whole * 100000000;
    const int u = static_cast<int>(std::bit_cast<std::uint64_t>(rounded) - std::bit_cast<std::uint64_t>(kRounder));
    const unsigned below = u < 0 ? 1 : 0;  // as good as random: no branch on it
    // Taking the unit from s borrows from its integer digits only for frac = 0.
    if (below > frac) return nullptr;
    const std::uint64_t frac_bytes = digit_bytes(static_cast<std::uint32_t>(frac));
    // frac - below digit by digit: the bytes of the trailing zeros the borrow
    // wrapped to 0xff, the high half of which turns them into 9.
    const std::uint64_t borrowed = frac_bytes - below;
    const std::uint64_t wrapped = (borrowed >> 4) & 0x0f0f0f0f0f0f0f0full;
    const std::uint64_t taken_bytes = (borrowed ^ (wrapped << 4)) - (wrapped & 0x0606060606060606ull);
    const int shown = x < 0 ? 1 : x + 1;
    // The integer digits, the first in the lowest byte: below 10^4 (stamps
    // of less than three hours) from two digit pairs.
    std::uint64_t whole_chars;
    if (whole < 10000) [[likely]] {
        const auto pair = [](std::uint64_t v) {
            std::uint16_t chars;
            std::memcpy(&chars, kPairs + 2 * v, 2);
            return std::uint64_t{chars};
        };
        const std::uint64_t high_pair = whole / 100;
        whole_chars = (pair(high_pair) | pair(whole - high_pair * 100) << 16) >> (8 * (4 - shown));
    } else {
        whole_chars = (__builtin_bswap64(digit_bytes(static_cast<std::uint32_t>(whole))) | kZeroChars) >> (8 * (8 - shown));
    }

    // The digits behind the eighth fractional one: a word of zeros or nines
    // from there to p + 18, another from p + 18 on (the last of them at p +
    // 16, or at p + 16 - x below 1), then the final digit.
    char* const behind = p + shown + 9;
    const std::uint64_t fill = kZeroChars + (0x0909090909090909ull & (0 - std::uint64_t{below}));
    store(p, whole_chars);
    p[shown] = '.';
    store(p + shown + 1, __builtin_bswap64(taken_bytes) | kZeroChars);
    store(behind, fill);
    store(p + 18, fill);
    const int extra = 7 - x;
    behind[extra - 1] = static_cast<char>('0' + u + static_cast<int>(10 * below));

    // u = 0: the fractional digits once trailing zeros are dropped (none for 0).
    const unsigned frac_empty = frac == 0 ? 1 : 0;
    const int frac_digits = 8 - static_cast<int>(static_cast<unsigned>(__builtin_ctzll(frac_bytes | (std::uint64_t{1} << 63))) / 8) -
                            static_cast<int>(frac_empty);
    const int plain_length = frac_digits + static_cast<int>(frac_empty ^ 1);
    const int length = u == 0 ? plain_length : 9 + extra;
    return p + shown + length;
}

[[gnu::always_inline]] inline std::size_t double_text(double value, char* out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kInfBits = std::uint64_t{0x7ff} << 52;
    if (magnitude - 1 >= kInfBits - 1) [[unlikely]] return special_text(value, 16, out);
    const double a = std::bit_cast<double>(magnitude);
    out[0] = (bits >> 63) != 0 ? '-' : ' ';
    if (char* end = near_decimal_text(a, magnitude, out + 1)) [[likely]] return static_cast<std::size_t>(end - out);
    digits::Decimal dec;
    if (!digits::round_to_digits<16>(a, dec)) [[unlikely]] return special_text(value, 16, out);
    return static_cast<std::size_t>(layout_16(out + 1, dec.digits, dec.exp10) - out);
}

// One line of the result file: the time stamp, a blank, the real part, a
// blank, the imaginary part and CR LF; returns its length.
[[gnu::always_inline]] inline std::size_t result_line(double t, float re, float im, char* out) {
    char* p = out;
    p += double_text(t, p);
    *p++ = ' ';
    // The two parts of the sample together, unless one is a rare value.
    const std::uint32_t re_bits = std::bit_cast<std::uint32_t>(re);
    const std::uint32_t im_bits = std::bit_cast<std::uint32_t>(im);
    const std::uint32_t re_magnitude = re_bits & 0x7fffffff;
    const std::uint32_t im_magnitude = im_bits & 0x7fffffff;
    digits::Decimal re_dec, im_dec;
    if (re_magnitude - 1 < 0x7f7fffff && im_magnitude - 1 < 0x7f7fffff &&
        digits::round_single_to_digits(std::bit_cast<float>(re_magnitude), re_dec) &&
        digits::round_single_to_digits(std::bit_cast<float>(im_magnitude), im_dec)) [[likely]] {
        const DigitCharsPair chars = digit_chars_7_pair(re_dec.digits, im_dec.digits);
        p[0] = (re_bits >> 31) != 0 ? '-' : ' ';
        p = layout_7(p + 1, chars.first, re_dec.exp10);
        p[0] = ' ';
        p[1] = (im_bits >> 31) != 0 ? '-' : ' ';
        p = layout_7(p + 2, chars.second, im_dec.exp10);
    } else {
        p += single_text(re, p);
        *p++ = ' ';
        p += single_text(im, p);
    }
    p[0] = '\r';
    p[1] = '\n';
    return static_cast<std::size_t>(p + 2 - out);
}

}  // namespace optcomb::number_layout
