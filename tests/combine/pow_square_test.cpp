// The saved pow(x, 2.0) calls must give the library's result for every value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "bit_patterns.h"
#include "numeric/extended.h"

namespace optcomb {
namespace {

using testing::bits_of;
using testing::double_from_bits;

TEST(PowSquare, MatchesLibraryOnDeviationsOfRealisticSize) {
    // Deviations of a combined signal: floats minus a float mean, in double.
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<float> sample(-3.0f, 3.0f);
    for (int k = 0; k < 2000000; ++k) {
        const double d = static_cast<double>(sample(rng)) - static_cast<double>(sample(rng));
        ASSERT_EQ(bits_of(pow2_double_quick(d)), bits_of(std::pow(d, 2.0))) << d;
    }
}

TEST(PowSquare, MatchesLibraryOnRandomBitPatterns) {
    std::mt19937_64 rng(7);
    for (int k = 0; k < 2000000; ++k) {
        const double d = double_from_bits(rng());
        const double want = std::pow(d, 2.0);
        const double got = pow2_double_quick(d);
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got));
        } else {
            ASSERT_EQ(bits_of(got), bits_of(want)) << d;
        }
    }
}

// Values whose exact square lies between 0.45 and 0.5 units in the last place
// from x * x, the band where the saved call has the least room: the library
// must agree wherever the call is saved, over the whole range where the
// nearer limit applies and across its ends.
TEST(PowSquare, MatchesLibraryNearTheSureDistance) {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    int kept = 0;
    while (kept < 300000) {
        const int exponent = static_cast<int>(rng() % 140) - 70;  // 2^-70 .. 2^69
        const double d = std::ldexp(mantissa(rng), exponent) * ((rng() & 1) ? -1.0 : 1.0);
        const double hi = d * d;
        const double split = 134217729.0 * d;
        const double dh = split - (split - d);
        const double dl = d - dh;
        const double lo = ((dh * dh - hi) + 2.0 * dh * dl) + dl * dl;
        const double ulp = std::ldexp(1.0, std::ilogb(hi) - 52);
        if (std::fabs(lo) < 0.45 * ulp) continue;
        ++kept;
        ASSERT_EQ(bits_of(pow2_double_quick(d)), bits_of(std::pow(d, 2.0))) << d;
    }
}

TEST(PowSquare, MatchesLibraryAtTheEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double d : {0.0,
                     -0.0,
                     1.0,
                     -1.0,
                     0x1p-500,
                     0x1p500,
                     0x1.fffffffffffffp-501,
                     0x1.0000000000001p500,
                     0x1p-537,
                     0x1p511,
                     0x1p512,
                     1e-320,
                     -1e300,
                     inf,
                     -inf,
                     1.0000000000000002,
                     0.9999999999999999,
                     3.0,
                     0.1,
                     1e-8}) {
        ASSERT_EQ(bits_of(pow2_double_quick(d)), bits_of(std::pow(d, 2.0))) << d;
    }
    EXPECT_TRUE(std::isnan(pow2_double_quick(std::nan(""))));
}

}  // namespace
}  // namespace optcomb
