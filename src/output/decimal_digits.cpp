// The tables of powers of ten for decimal rounding, computed at compile time
// from exact multi-word integers: 10^k truncated to 128 bits, and from those
// the nearest doubles that scale singles, one pair per binary exponent.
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
static_assert(kTable[0 - kPow10Min].hi == (std::uint64_t{1} << 63) &&
              kTable[0 - kPow10Min].exp2 == -127);
static_assert(kTable[1 - kPow10Min].hi == (std::uint64_t{10} << 60) &&
              kTable[1 - kPow10Min].exp2 == -124);
static_assert(kTable[-1 - kPow10Min].hi == 0xCCCCCCCCCCCCCCCCull &&
              kTable[-1 - kPow10Min].lo == 0xCCCCCCCCCCCCCCCCull &&
              kTable[-1 - kPow10Min].exp2 == -131);
static_assert(bit_length(Words{}) == 0);

// Every binary exponent of a double, subnormals included, finds its decimal
// power in the table and a pre-shift that keeps the significand in 64 bits,
// for every precision; the least pre-shift is 0.
constexpr bool scales_fit_table(int precision) {
    int least = kMaxPreShift + 1;
    for (int e2 = -1074 - 52; e2 <= 1023 - 52; ++e2) {
        const int k = decimal_scale(precision, e2);
        if (k < kPow10Min || k > kPow10Max) return false;
        const int pre_shift = fixed_point(precision) + e2 + kTable[k - kPow10Min].exp2 + 64;
        if (pre_shift < 0 || pre_shift > kMaxPreShift) return false;
        least = pre_shift < least ? pre_shift : least;
    }
    return least == 0;
}
static_assert(scales_fit_table(1) && scales_fit_table(2) && scales_fit_table(3) &&
              scales_fit_table(4) && scales_fit_table(5) && scales_fit_table(6));
static_assert(scales_fit_table(7) && scales_fit_table(8) && scales_fit_table(9) &&
              scales_fit_table(10) && scales_fit_table(11) && scales_fit_table(12));
static_assert(scales_fit_table(13) && scales_fit_table(14) && scales_fit_table(15) &&
              scales_fit_table(16) && scales_fit_table(17));

// The double nearest to 10^k from its 128 bits c: 53 bits rounded to
// nearest, ties to even.  Below 2^128 (k <= 38) c is 10^k itself, and for
// 38 < k <= 55 still, as 10^k = 5^k * 2^k with 5^k below 2^128; for k < 0
// the truncated bits lie below 10^-k.
constexpr double nearest_double(int k) {
    const Pow10& p = kTable[k - kPow10Min];
    std::uint64_t m = p.hi >> 11;
    const std::uint64_t rest = p.hi & 0x7ff;
    const bool beyond = (rest & 0x3ff) != 0 || p.lo != 0 || k < 0;
    if (rest > 0x400 || (rest == 0x400 && (beyond || (m & 1) != 0))) ++m;
    int exp2 = p.exp2 + 64 + 11;  // 10^k ~ m * 2^exp2
    if (m == std::uint64_t{1} << 53) {
        m >>= 1;
        ++exp2;
    }
    const std::uint64_t field = static_cast<std::uint64_t>(exp2 + 52 + 1023);
    return std::bit_cast<double>((field << 52) | (m & ((std::uint64_t{1} << 52) - 1)));
}

static_assert(nearest_double(0) == 1.0 && nearest_double(1) == 10.0 && nearest_double(22) == 1e22);
static_assert(nearest_double(23) == 1e23 && nearest_double(-1) == 0.1 &&
              nearest_double(-33) == 1e-33);
static_assert(nearest_double(51) == 1e51 && nearest_double(-7) == 1e-7);

constexpr int single_k(int field) {
    return 6 - floor_log10_pow2(field - 1023);
}

// The bits of the least single from the double d on (0 < d < 2^128).
constexpr std::uint32_t least_single_from(double d) {
    const float f = static_cast<float>(d);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    return static_cast<double>(f) < d ? bits + 1 : bits;
}

static_assert(least_single_from(10.0) == std::bit_cast<std::uint32_t>(10.0f));
static_assert(least_single_from(0.1) == std::bit_cast<std::uint32_t>(0.1f));  // 0.1f lies above 0.1
static_assert(least_single_from(1e-5) ==
              std::bit_cast<std::uint32_t>(1e-5f) + 1);  // 1e-5f lies below

constexpr auto kSingleTable = [] {
    std::array<SingleScale, kSingleFieldMax - kSingleFieldMin + 1> table{};
    for (int f = kSingleFieldMin; f <= kSingleFieldMax; ++f) {
        const int k = single_k(f);
        table[static_cast<std::size_t>(f - kSingleFieldMin)] =
            SingleScale{{nearest_double(k), nearest_double(k - 1)},
                        least_single_from(nearest_double(7 - k)),
                        floor_log10_pow2(f - 1023)};
    }
    return table;
}();

// 1 = 2^0: 10^6 and 10^5, eight digits from 10; the smallest subnormal
// 2^-149 = 1.4e-45: 10^51 and 10^50.
static_assert(kSingleTable[1023 - kSingleFieldMin].power[0] == 1e6 &&
              kSingleTable[1023 - kSingleFieldMin].power[1] == 1e5);
static_assert(kSingleTable[1023 - kSingleFieldMin].eight_digits ==
              std::bit_cast<std::uint32_t>(10.0f));
static_assert(kSingleTable[1023 - kSingleFieldMin].exp10 == 0);
static_assert(kSingleTable[0].power[0] == 1e51 && kSingleTable[0].power[1] == 1e50 &&
              kSingleTable[0].exp10 == -45);

constexpr auto kSingleFieldTable = [] {
    std::array<SingleFieldScale, 256> table{};
    for (int f = 0; f < 256; ++f) {
        const int normal = f == 0 ? 1 : f == 255 ? 254 : f;
        const SingleScale& s = kSingleTable[static_cast<std::size_t>(normal + kSingleFieldOffset)];
        table[static_cast<std::size_t>(f)] =
            SingleFieldScale{{s.power[0], s.power[1]}, s.eight_digits, -s.exp10};
    }
    return table;
}();

// The field of 1.0f is 127, that of the double 1.0 is 1023; 0.1f, the
// least single from 0.1 on, has the field 123 of [2^-4, 2^-3).
static_assert(kSingleFieldTable[127].power[0] == 1e6 && kSingleFieldTable[127].minus_exp10 == 0);
static_assert(kSingleFieldTable[123].power[0] == 1e8 && kSingleFieldTable[123].minus_exp10 == 2 &&
              kSingleFieldTable[123].eight_digits == std::bit_cast<std::uint32_t>(0.1f));
static_assert(kSingleFieldTable[0].minus_exp10 == kSingleFieldTable[1].minus_exp10 &&
              kSingleFieldTable[255].minus_exp10 == kSingleFieldTable[254].minus_exp10);

}  // namespace

constinit const std::array<SingleScale, kSingleFieldMax - kSingleFieldMin + 1> single_scale_table =
    kSingleTable;

constinit const std::array<SingleFieldScale, 256> single_field_scale = kSingleFieldTable;

constinit const std::array<Pow10, kPow10Max - kPow10Min + 1> pow10_table = kTable;

}  // namespace optcomb::digits
