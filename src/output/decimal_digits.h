// Rounding a positive double to P significant decimal digits (any P from 1
// to 17) with integer arithmetic, and a single to 7 in double precision:
// tables of powers of ten and certified error bounds.  Values whose rounding
// cannot be certified (halfway cases) are refused.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace optcomb::digits {

__extension__ typedef unsigned __int128 Uint128;

// 10^k lies in [c, c + 1) * 2^exp2, where c = hi * 2^64 + lo has its top bit
// set, for every k in [kPow10Min, kPow10Max]: the decimal powers that bring
// every double to 1 .. 17 integer digits.
struct Pow10 {
    std::uint64_t hi;
    std::uint64_t lo;
    std::int32_t exp2;
};
inline constexpr int kPow10Min = -307;
inline constexpr int kPow10Max = 340;
extern const std::array<Pow10, kPow10Max - kPow10Min + 1> pow10_table;

// 10^0 .. 10^17, exactly.
inline constexpr std::array<std::uint64_t, 18> kPow10Exact = [] {
    std::array<std::uint64_t, 18> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// The value rounded to P digits: digits * 10^(exp10 - P + 1), with
// 10^(P-1) <= digits < 10^P, so exp10 is the power of ten of the first digit.
struct Decimal {
    std::uint64_t digits;
    int exp10;
};

// floor(e * log10(2)) for |e| <= 2620.
constexpr int floor_log10_pow2(int e) {
    return (e * 315653) >> 20;
}

// The precisions that round_to_digits takes.
inline constexpr int kMinDigits = 1;
inline constexpr int kMaxDigits = 17;

// The binary point of the scaled product below: v * 10^k = y / 2^S, S =
// fixed_point(P).  The significand is shifted left by 0 .. kMaxPreShift bits
// to put it there: y has at most 57 + 128 - 64 bits, its integer part below
// 10^(P + 1) fits 64 bits, and S is the least point that needs no shift to
// the right, 115 less floor(log2(10^(P-1))) (checked for every exponent and
// every P in decimal_digits.cpp).
constexpr int fixed_point(int precision) {
    return 116 - std::bit_width(kPow10Exact[static_cast<std::size_t>(precision - 1)]);
}
inline constexpr int kMaxPreShift = 4;

// The decimal power that brings a value of binary exponent e2 (significand
// of 53 bits) to P integer digits, or P + 1.
constexpr int decimal_scale(int precision, int e2) {
    return precision - 1 - floor_log10_pow2(e2 + 52);
}

// Rounds the positive finite non-zero value v to P digits, ties to even, and
// returns true; returns false when the rounding cannot be decided from the
// bounds: v * 10^k lies at a halfway point or less than 2^(1 - S)
// below one.
template <int P>
inline bool round_to_digits(double v, Decimal& out) {
    static_assert(P >= kMinDigits && P <= kMaxDigits, "the fixed point is checked for these");
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const int biased = static_cast<int>(bits >> 52) & 0x7ff;
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e2;
    if (biased == 0) {
        // Subnormal: normalise the significand to 53 bits as well.
        const int shift = std::countl_zero(m) - 11;
        m <<= shift;
        e2 = -1074 - shift;
    } else {
        m |= std::uint64_t{1} << 52;
        e2 = biased - 1075;
    }
    // v = m * 2^e2 lies in [2^E, 2^(E+1)), E = e2 + 52, so its first digit is
    // at x0 = floor(E * log10(2)) or x0 + 1, and v * 10^k in [10^(P-1), 10^(P+1)).
    const int k = decimal_scale(P, e2);
    const int x0 = P - 1 - k;
    const Pow10& p = pow10_table[k - kPow10Min];

    // y / 2^S <= v * 10^k < (y + 2) / 2^S: the table's truncation and the
    // dropped low product each stay below one unit.
    constexpr int S = fixed_point(P);
    const int pre_shift = S + e2 + p.exp2 + 64;
    const std::uint64_t ms = m << pre_shift;
    const Uint128 y = static_cast<Uint128>(ms) * p.hi + ((static_cast<Uint128>(ms) * p.lo) >> 64);
    const std::uint64_t ipart = static_cast<std::uint64_t>(y >> S);
    const Uint128 frac = y & ((Uint128{1} << S) - 1);
    constexpr std::uint64_t kTop = kPow10Exact[P];

    // Without branches on the data, which are as good as random: when v * 10^k
    // has P + 1 integer digits, round (ipart + frac / 2^S) / 10 instead.
    const std::uint64_t extra_digit = ipart >= kTop ? 1 : 0;
    const std::uint64_t mask = 0 - extra_digit;
    const std::uint64_t q = ipart / 10;
    const std::uint64_t whole = (q & mask) | (ipart & ~mask);
    const std::uint64_t last = (ipart - q * 10) & mask;
    const Uint128 rest = (static_cast<Uint128>(last) << S) | frac;
    const Uint128 half = static_cast<Uint128>(1 + 9 * extra_digit)
                         << (S - 1);  // 2^S / 2 or 10 * 2^S / 2
    // The true rest lies in [rest, rest + 2): decided unless that holds half,
    // that is unless half - 2 < rest <= half (one unsigned comparison).
    if (half - rest < 2) return false;
    std::uint64_t d = whole + (rest > half ? 1 : 0);
    int x = x0 + static_cast<int>(extra_digit);
    // Rounding up across a power of ten: 9999999.5 becomes 1.000000e+07.
    const bool carried = d == kTop;
    d = carried ? kTop / 10 : d;
    x += carried ? 1 : 0;
    out.digits = d;
    out.exp10 = x;
    return true;
}

// Singles go through double precision: a single v widened to a double has
// its binary exponent E in [-149, 127] (subnormals included) in the
// exponent field f = E + 1023 of the double.  For each f, the doubles
// nearest to 10^k and 10^(k-1) for k = 6 - exp10, exp10 = floor(E *
// log10(2)): v * 10^k lies in [10^6, 2 * 10^7), and from 10^7 on, that is
// from v >= 10^(7-k), v * 10^(k-1) is taken instead.  The least single
// from the double nearest to 10^(7-k) on is the least single from 10^(7-k)
// on, unless a single lies between the two, within 2^-53 of 10^(7-k) (then
// v * 10^k lies within 2^-29 of 10^7, and either power gives the digits of
// 10^(exp10 + 1)).
struct SingleScale {
    double power[2];
    std::uint32_t eight_digits;  // the bits of the least single from 10^(7-k) on
    std::int32_t exp10;
};
inline constexpr int kSingleFieldMin = 1023 - 149;
inline constexpr int kSingleFieldMax = 1023 + 127;
extern const std::array<SingleScale, kSingleFieldMax - kSingleFieldMin + 1> single_scale_table;

// The same scales by the exponent field of the single itself, 1 .. 254 for
// a normal one: those of single_scale_table[f + kSingleFieldOffset], with
// the power of ten of the first digit negated (what a layout adds to an
// address).  Fields 0 (zero, subnormals) and 255 (infinities, NaNs) hold
// the scales of their neighbours, only so that a look-up made before such a
// value is told apart stays within the table.
struct SingleFieldScale {
    double power[2];
    std::uint64_t eight_digits;
    std::int64_t minus_exp10;
};
inline constexpr int kSingleFieldOffset = 1023 - 127 - kSingleFieldMin;
extern const std::array<SingleFieldScale, 256> single_field_scale;

// Rounds the positive single v to 7 digits, ties to even, and returns true;
// returns false for zero and for non-finite values, and when v * 10^k lies
// within 2^-26 of a halfway point, where the bounds cannot decide.  The
// product y = v * 10^k (v exact, the power and the product each within half
// a unit of the double) is off by less than 2^-52 of itself, under 2^-28.7
// for y < 10^7; y to the nearest multiple of 2^-27 is then off by less than
// one unit of 2^-27.
inline bool round_single_to_7_digits(float v, Decimal& out) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const double w = static_cast<double>(v);  // exact
    // The exponent field of a normal single tells that of the double.
    std::size_t at = (bits >> 23) + kSingleFieldOffset;
    if (bits - 0x00800000u >= 0x7f000000u) [[unlikely]] {
        if (bits == 0 || bits >= 0x7f800000u) return false;
        at = static_cast<std::size_t>(std::bit_cast<std::uint64_t>(w) >> 52) -
             kSingleFieldMin;  // subnormal
    }
    const SingleScale& scale = single_scale_table[at];
    // y + 1.5 * 2^25 has a unit of 2^-27 for y < 2^24: the difference of
    // the bits is q = y * 2^27 to the nearest integer; h = q + 2^26 + 1
    // holds the rounded y in its bits from 27 on, and q lies within one
    // unit of a halfway point when its low 27 bits are 2 or less.  The
    // power is picked by index, as the choice is as good as random.
    constexpr double kRounder = 0x1.8p25;
    constexpr std::uint64_t kOffset =
        std::bit_cast<std::uint64_t>(kRounder) - (std::uint64_t{1} << 26) - 1;
    const unsigned eight = bits >= scale.eight_digits ? 1 : 0;
    const std::uint64_t h =
        std::bit_cast<std::uint64_t>(w * scale.power[eight] + kRounder) - kOffset;
    if ((h & ((std::uint64_t{1} << 27) - 1)) <= 2) [[unlikely]]
        return false;
    std::uint64_t d = h >> 27;
    int x = scale.exp10 + static_cast<int>(eight);
    // Rounding up across a power of ten: 9999999.5 becomes 1.000000e+07.
    if (d == 10000000) [[unlikely]] {
        d = 1000000;
        ++x;
    }
    out.digits = d;
    out.exp10 = x;
    return true;
}

}  // namespace optcomb::digits
