// Rounding a positive double to P significant decimal digits with integer
// arithmetic: a 128-bit table of powers of ten and a certified error bound.
// Values whose rounding cannot be certified (halfway cases) are refused.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace optcomb::digits {

__extension__ typedef unsigned __int128 Uint128;

// 10^k lies in [c, c + 1) * 2^exp2, where c = hi * 2^64 + lo has its top bit
// set, for every k in [kPow10Min, kPow10Max].
struct Pow10 {
    std::uint64_t hi;
    std::uint64_t lo;
    std::int32_t exp2;
};
inline constexpr int kPow10Min = -300;
inline constexpr int kPow10Max = 340;
extern const std::array<Pow10, kPow10Max - kPow10Min + 1> pow10_table;

inline constexpr std::uint64_t kPow10Exact[] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull};

// The value rounded to P digits: digits * 10^(exp10 - P + 1), with
// 10^(P-1) <= digits < 10^P, so exp10 is the power of ten of the first digit.
struct Decimal {
    std::uint64_t digits;
    int exp10;
};

// floor(e * log10(2)) for |e| <= 2620.
constexpr int floor_log10_pow2(int e) { return (e * 315653) >> 20; }

// Rounds the positive finite non-zero value v to P digits, ties to even, and
// returns true; returns false when the rounding cannot be decided from the
// bounds (the value is at or within about 2^-58 of a halfway point).
template <int P>
inline bool round_to_digits(double v, Decimal& out) {
    static_assert(P >= 1 && P <= 16);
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
    // v = m * 2^e2 lies in [2^E, 2^(E+1)), so its first digit is at x0 or x0 + 1.
    const int x0 = floor_log10_pow2(e2 + 52);
    const int k = P - 1 - x0;
    const Pow10& p = pow10_table[k - kPow10Min];

    // y / 2^s <= v * 10^k < (y + 2) / 2^s, and v * 10^k lies in [10^(P-1), 10^(P+1)).
    const Uint128 y = static_cast<Uint128>(m) * p.hi + ((static_cast<Uint128>(m) * p.lo) >> 64);
    const int s = -(e2 + p.exp2 + 64);  // 59 .. 98 for the table's normalised entries
    const std::uint64_t ipart = static_cast<std::uint64_t>(y >> s);
    const Uint128 frac = y & ((Uint128{1} << s) - 1);
    constexpr std::uint64_t kTop = kPow10Exact[P];

    std::uint64_t d;
    int x = x0;
    if (ipart < kTop) {
        const Uint128 half = Uint128{1} << (s - 1);
        if (frac + 2 <= half)
            d = ipart;
        else if (frac > half)
            d = ipart + 1;
        else
            return false;
    } else {
        // One digit too many: round v * 10^(k-1) = (ipart + frac / 2^s) / 10.
        const std::uint64_t q = ipart / 10;
        const Uint128 rest = (static_cast<Uint128>(ipart - q * 10) << s) | frac;
        const Uint128 half = Uint128{5} << s;
        if (rest + 2 <= half)
            d = q;
        else if (rest > half)
            d = q + 1;
        else
            return false;
        x = x0 + 1;
    }
    // Rounding up across a power of ten: 9999999.5 becomes 1.000000e+07.
    if (d == kTop) {
        d = kTop / 10;
        ++x;
    }
    out.digits = d;
    out.exp10 = x;
    return true;
}

}  // namespace optcomb::digits
