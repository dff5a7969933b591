// The quick variance sums (single and long) against the formula step by
// step, bit for bit, over
// signals whose sums land on rounding ties, span every magnitude, stay zero or
// run into infinities and NaNs.
#include "combine/variance_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "combine_fixture.h"

namespace optcomb::test {
namespace {

enum class Kind { SignalLike, FewBits, AnyFinite, Constant, WithSpecials, FarFromMean };

struct VarianceCase {
    const char* name;
    Kind kind;
    std::uint64_t seed;
    std::int64_t n;
};

void PrintTo(const VarianceCase& c, std::ostream* os) {
    *os << c.name;
}

float draw(Kind kind, std::mt19937_64& gen, float centre) {
    std::normal_distribution<float> noise(0.0f, 0.1f);
    switch (kind) {
        case Kind::SignalLike:
            return centre + noise(gen);
        case Kind::FewBits: {
            // Squares and sums are exact: s lands right on midpoints and ties.
            const auto k = static_cast<float>(static_cast<int>(gen() % 2048) - 1024);
            return std::ldexp(k, static_cast<int>(gen() % 6) - 12);
        }
        case Kind::AnyFinite:
            for (;;) {
                const float v = from_bits(static_cast<std::uint32_t>(gen()));
                if (std::isfinite(v)) return v;
            }
        case Kind::Constant:
            return centre;
        case Kind::WithSpecials:
            switch (gen() % 5000) {
                case 0:
                    return kNaN;
                case 1:
                    return -kInf;
                default:
                    return centre + noise(gen);
            }
        case Kind::FarFromMean:
            return std::ldexp(1.0f + noise(gen), 40);
    }
    return 0.0f;
}

class VarianceSumTest : public ::testing::TestWithParam<VarianceCase> {};

TEST_P(VarianceSumTest, MatchesFormulaBitForBit) {
    const VarianceCase& c = GetParam();
    std::mt19937_64 gen(c.seed);
    for (int trial = 0; trial < 4; ++trial) {
        const float centre_re = draw(Kind::SignalLike, gen, 0.3f);
        const float centre_im = draw(Kind::SignalLike, gen, -0.2f);
        std::vector<float> yr(static_cast<std::size_t>(c.n));
        std::vector<float> yi(static_cast<std::size_t>(c.n));
        for (std::int64_t i = 0; i < c.n; ++i) {
            yr[static_cast<std::size_t>(i)] = draw(c.kind, gen, centre_re);
            yi[static_cast<std::size_t>(i)] = draw(c.kind, gen, centre_im);
        }
        // Means as the combining forms them for realistic kinds; an odd one too.
        const float mean_re = trial == 3 ? draw(c.kind, gen, centre_re) : centre_re;
        const float mean_im = trial == 3 ? draw(c.kind, gen, centre_im) : centre_im;
        for (std::int64_t len : {std::int64_t{1}, std::int64_t{7}, c.n}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(len));
            const float want = variance_sum_literal(yr.data(), yi.data(), len, mean_re, mean_im);
            const float got = variance_sum(yr.data(), yi.data(), len, mean_re, mean_im);
            ASSERT_EQ(bits(got), bits(want)) << got << " " << want;
            // The long sums, blocks of instants side by side in two lanes.
            ASSERT_TRUE(
                same_ext(variance_total_literal(yr.data(), yi.data(), len, mean_re, mean_im),
                         variance_total(yr.data(), yi.data(), len, mean_re, mean_im)));
        }
    }
}

const VarianceCase kVarianceCases[] = {
    {"SignalLike", Kind::SignalLike, 11, 400000},
    {"FewBitsOnTies", Kind::FewBits, 12, 400000},
    {"AnyFinitePattern", Kind::AnyFinite, 13, 20000},
    {"ConstantSignal", Kind::Constant, 14, 1000},
    {"RareInfinitiesAndNaNs", Kind::WithSpecials, 15, 100000},
    {"FarFromTheMean", Kind::FarFromMean, 16, 100000},
};

INSTANTIATE_TEST_SUITE_P(Cases, VarianceSumTest, ::testing::ValuesIn(kVarianceCases),
                         [](const ::testing::TestParamInfo<VarianceCase>& info) {
                             return std::string(info.param.name);
                         });

// Samples around a zero mean whose squares sum to just below a midpoint
// between two singles: rounded once to double the sum lands on the midpoint
// and rounds to even, while the formula's extended sum stays below it.  The
// double chain alone gets these wrong; the quick sum must not.
struct HazardCase {
    std::uint32_t yr;
    std::uint32_t yi;
};

const HazardCase kHazardCases[] = {
    {0x3fae2b93, 0x38113ca4}, {0x3fcb7a79, 0x38484a07}, {0x3fdf9803, 0x3847d595},
    {0x3faf3c21, 0x384afa2b}, {0x3fa2b09a, 0x387c6500}, {0x3f96c9c7, 0x383099bd},
    {0x3fa29596, 0x36deb5e9}, {0x3fced05f, 0x381c1a0b},
};

TEST(VarianceSum, SumsJustBelowAMidpointRoundAsTheFormula) {
    for (const HazardCase& c : kHazardCases) {
        const float yr[] = {0.0f, from_bits(c.yr)};
        const float yi[] = {0.0f, from_bits(c.yi)};
        const double re = yr[1];
        const double im = yi[1];
        const float plain_double = static_cast<float>(re * re + im * im);
        const float want = variance_sum_literal(yr, yi, 2, 0.0f, 0.0f);
        ASSERT_NE(bits(plain_double), bits(want)) << "not a hazard: " << std::hex << c.yr;
        EXPECT_EQ(bits(variance_sum(yr, yi, 2, 0.0f, 0.0f)), bits(want)) << std::hex << c.yr;
    }
}

// After a first sample of 1.5 the sum is 2.25, whose singles are the
// multiples of 2^-22.  Each of these samples (around a zero mean) adds a
// square sum whose ratio to that step lies within 3e-10 of a half: rounded as
// one double it goes one way, the formula's double rounding goes the other.
// Placed deep in a long run of zeros, they fall inside blocks of instants that
// the quick sum would otherwise add as whole steps.
const HazardCase kHalfStepCases[] = {
    {0x3a1c9f79, 0x37d744df}, {0x3a4a510a, 0x37a95bbe}, {0x39b4e714, 0x374ff467},
    {0x39b481d6, 0x37d9b7dc}, {0x3a1ca8aa, 0x37ba9bca}, {0x39b4c0bc, 0x379d1810},
};

TEST(VarianceSum, StepsNearHalfAGridStepRoundAsTheFormula) {
    constexpr double kStep = 0x1p-22;
    for (const HazardCase& c : kHalfStepCases) {
        const float yr1 = from_bits(c.yr);
        const float yi1 = from_bits(c.yi);
        const float first[] = {1.5f, yr1};
        const float first_im[] = {0.0f, yi1};
        const double p = static_cast<double>(yr1) * yr1 + static_cast<double>(yi1) * yi1;
        const float whole_steps =
            static_cast<float>((2.25 / kStep + std::nearbyint(p / kStep)) * kStep);
        const float want = variance_sum_literal(first, first_im, 2, 0.0f, 0.0f);
        ASSERT_NE(bits(whole_steps), bits(want)) << "not a hazard: " << std::hex << c.yr;
        std::vector<float> yr(8192, 0.0f);
        std::vector<float> yi(8192, 0.0f);
        yr[0] = 1.5f;
        yr[4099] = yr1;
        yi[4099] = yi1;
        EXPECT_EQ(bits(variance_sum(yr.data(), yi.data(), 8192, 0.0f, 0.0f)), bits(want))
            << std::hex << c.yr;
    }
}

}  // namespace
}  // namespace optcomb::test
