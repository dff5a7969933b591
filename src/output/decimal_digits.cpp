// The tables of powers of ten for decimal rounding, computed at compile time
// from exact multi-word integers: 10^k truncated to 128 bits, and from those
// the multipliers of singles, one pair per binary exponent.
#include "output/decimal_digits.h"

namespace optcomb::digits {

namespace {

// A multi-word unsigned integer, least significant word first.
constexpr int kWords = 20;
using Words = std::array<std::uint64_t, kWords>;

constexpr int bit_length(const Words& a) {
    for (int i = kWords - 1; i >= 0; --i)
        if (a[i] != 0) return i * 64 + (64 - std::countl_zero(a[i]));
    return 0;
}

// Bits [at, at + 64) of a, zeros beyond its ends.
constexpr std::uint64_t word_at(const Words& a, int at) {
    const int w = at >= 0 ? at / 64 : -((-at + 63) / 64);
    const int b = at - w * 64;
    auto get = [&](int i) -> std::uint64_t { return i >= 0 && i < kWords ? a[i] : 0; };
    if (b == 0) return get(w);
    return (get(w) >> b) | (get(w + 1) << (64 - b));
}

// The top 128 bits of a (truncated), and the power of two that scales them back.
constexpr Pow10 top_bits(const Words& a, int scale2) {
    const int len = bit_length(a);
    return Pow10{word_at(a, len - 64), word_at(a, len - 128), len - 128 + scale2};
}

constexpr void multiply_by_10(Words& a) {
    Uint128 carry = 0;
    for (auto& w : a) {
        const Uint128 t = static_cast<Uint128>(w) * 10 + carry;
        w = static_cast<std::uint64_t>(t);
        carry = t >> 64;
    }
}

// a = floor(a / 10); repeated, this gives floor(a / 10^j) exactly.
constexpr void divide_by_10(Words& a) {
    Uint128 rem = 0;
    for (int i = kWords - 1; i >= 0; --i) {
        const Uint128 t = (rem << 64) | a[i];
        a[i] = static_cast<std::uint64_t>(t / 10);
        rem = t % 10;
    }
}

constexpr std::array<Pow10, kPow10Max - kPow10Min + 1> make_table() {
    std::array<Pow10, kPow10Max - kPow10Min + 1> table{};
    // 10^k for k >= 0: exact powers, truncated to their top 128 bits.
    Words a{};
    a[0] = 1;
    for (int k = 0; k <= kPow10Max; ++k) {
        table[k - kPow10Min] = top_bits(a, 0);
        multiply_by_10(a);
    }
    // 10^-j = floor(2^B / 10^j) * 2^-B plus less than 2^-B: B leaves more than
    // 128 bits in the quotient for the smallest power.
    constexpr int kB = 64 * (kWords - 1);
    Words b{};
    b[kWords - 1] = 1;
    for (int j = 1; j <= -kPow10Min; ++j) {
        divide_by_10(b);
        table[-j - kPow10Min] = top_bits(b, -kB);
    }
    return table;
}

constexpr auto kTable = make_table();

// 10^0 = 2^127 * 2^-127, 10 = (10 * 2^124) * 2^-124, 0.1 = 0xCC..CC.CC.. * 2^-131.
static_assert(kTable[0 - kPow10Min].hi == (std::uint64_t{1} << 63) && kTable[0 - kPow10Min].exp2 == -127);
static_assert(kTable[1 - kPow10Min].hi == (std::uint64_t{10} << 60) && kTable[1 - kPow10Min].exp2 == -124);
static_assert(kTable[-1 - kPow10Min].hi == 0xCCCCCCCCCCCCCCCCull && kTable[-1 - kPow10Min].lo == 0xCCCCCCCCCCCCCCCCull &&
              kTable[-1 - kPow10Min].exp2 == -131);
static_assert(bit_length(Words{}) == 0);

// Every binary exponent of a double, subnormals included, finds its decimal
// power in the table and a pre-shift that keeps the significand in 64 bits.
template <int P>
constexpr bool scales_fit_table() {
    for (int e2 = -1074 - 52; e2 <= 1023 - 52; ++e2) {
        const int k = decimal_scale<P>(e2);
        if (k < kPow10Min || k > kPow10Max) return false;
        const int pre_shift = kFixedPoint<P> + e2 + kTable[k - kPow10Min].exp2 + 64;
        if (pre_shift < 0 || pre_shift > kMaxPreShift) return false;
    }
    return true;
}
static_assert(scales_fit_table<7>() && scales_fit_table<16>());

// floor(c * 2^(p.exp2 + shift)) for the 128-bit c of p, which lies below
// 10^k * 2^shift by less than 2^(p.exp2 + shift) and the one of the floor.
constexpr std::uint64_t scaled_power(const Pow10& p, int shift) {
    const int drop = -(p.exp2 + shift);
    const Uint128 c = (static_cast<Uint128>(p.hi) << 64) | p.lo;
    return static_cast<std::uint64_t>(c >> drop);
}

// The binary scale of the multipliers of exponent e: 2^(e - 23 - 8 + 64).
constexpr int single_scale_shift(int e) { return e - 23 - kSinglePreShift + 64; }

constexpr std::array<SingleScale, kSingleExpMax - kSingleExpMin + 1> make_single_table() {
    std::array<SingleScale, kSingleExpMax - kSingleExpMin + 1> table{};
    for (int e = kSingleExpMin; e <= kSingleExpMax; ++e) {
        const int x0 = floor_log10_pow2(e);
        const int k = 6 - x0;
        const int shift = single_scale_shift(e);
        const std::uint64_t mult = scaled_power(kTable[k - kPow10Min], shift);
        // The least m with (m * 2^8) * mult >= 10^7 * 2^64; beyond 2^24 when none.
        const Uint128 top = static_cast<Uint128>(10000000) << (64 - kSinglePreShift);
        const Uint128 eight = (top + mult - 1) / mult;
        table[e - kSingleExpMin] = SingleScale{{mult, scaled_power(kTable[k - 1 - kPow10Min], shift)},
                                               static_cast<std::uint32_t>(eight < (1u << 25) ? eight : (1u << 25)), x0};
    }
    return table;
}

constexpr auto kSingleTable = make_single_table();

// The products stay below 2^128 (high word below 2 * 10^7), every shift drops
// at least one bit of the 128 (so the floor stays within 2 of the exact
// multiplier), and the multipliers keep enough bits for the bound.
constexpr bool single_table_fits() {
    const Uint128 top = static_cast<Uint128>(10000000) << 64;
    for (int e = kSingleExpMin; e <= kSingleExpMax; ++e) {
        const int k = 6 - floor_log10_pow2(e);
        for (int kk : {k, k - 1}) {
            const Pow10& p = kTable[kk - kPow10Min];
            const int drop = -(p.exp2 + single_scale_shift(e));
            if (drop < 1 || drop > 127) return false;
        }
        const SingleScale& s = kSingleTable[e - kSingleExpMin];
        if (s.mult[0] < (std::uint64_t{1} << 51) || s.mult[0] >= (std::uint64_t{1} << 57)) return false;
        if (s.mult[1] < (std::uint64_t{1} << 48)) return false;
        // The pick agrees with the product: it reaches 10^7 exactly from eight_digits on.
        const auto product = [&](std::uint64_t m) { return static_cast<Uint128>(m << kSinglePreShift) * s.mult[0]; };
        if (s.eight_digits < (1u << 24) && (product(s.eight_digits) < top || product(s.eight_digits - 1) >= top)) return false;
        if (s.eight_digits >= (1u << 24) && product((1u << 24) - 1) >= top) return false;
    }
    return true;
}
static_assert(single_table_fits());

// 1 = 2^23 * 2^-23: the multiplier of 10^6 is exactly 10^6 * 2^33.
static_assert(kSingleTable[0 - kSingleExpMin].mult[0] == std::uint64_t{1000000} << 33);
static_assert(kSingleTable[0 - kSingleExpMin].exp10 == 0);

}  // namespace

constinit const std::array<SingleScale, kSingleExpMax - kSingleExpMin + 1> single_scale_table = kSingleTable;

constinit const std::array<Pow10, kPow10Max - kPow10Min + 1> pow10_table = kTable;

}  // namespace optcomb::digits
