// Randomised comparison of combine_channels against the literal extended
// formula, sample by sample and bit by bit (NaN patterns included), over
// weights and samples of every magnitude, signed zeros, infinities and NaNs.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "combine_fixture.h"
#include "numeric/extended.h"

namespace optcomb::test {
namespace {

// The combined signal and its two mean sums by the formula itself.
void reference_combine(const SampleSet& s, const float* wr, const float* wi, std::vector<float>& yr,
                       std::vector<float>& yi, float& sum_re, float& sum_im) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = s.channel_count;
    float mr = 0.0f;
    float mi = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        float sr = 0.0f;
        float si = 0.0f;
        for (std::int64_t j = 0; j < m; ++j) {
            const Ext r = ext(s.x_re[i * m + j]);
            const Ext q = ext(s.x_im[i * m + j]);
            sr = to_single((r * ext(wr[j]) + ext(sr)) - q * ext(wi[j]));
            si = to_single((q * ext(wr[j]) + ext(si)) + r * ext(wi[j]));
        }
        yr[i] = sr;
        yi[i] = si;
        mr = to_single(ext(mr) + ext(sr));
        mi = to_single(ext(mi) + ext(si));
    }
    sum_re = mr;
    sum_im = mi;
}

// Floats drawn from one of several kinds; `special` is the share of zeros,
// infinities and NaNs.
struct FloatSource {
    std::mt19937_64 gen;
    double special;

    std::uint64_t next() { return gen(); }

    float sign(float v) { return (next() & 1) ? -v : v; }

    float ordinary() {
        switch (next() % 6) {
            case 0: {  // few significant bits: sums land on rounding ties
                const auto k = static_cast<float>(next() % 64);
                return sign(std::ldexp(k, static_cast<int>(next() % 16) - 8));
            }
            case 1:  // any finite pattern, subnormals and huge values included
                for (;;) {
                    const float v = from_bits(static_cast<std::uint32_t>(next()));
                    if (std::isfinite(v)) return v;
                }
            case 2:  // near the top of the range: sums may overflow
                return sign(std::ldexp(1.0f + static_cast<float>(next() % 1024) / 1024.0f, 126));
            default: {  // a signal-like value
                const float f = 1.0f + static_cast<float>(next() & 0x7fffff) * 0x1p-23f;
                return sign(std::ldexp(f, static_cast<int>(next() % 24) - 12));
            }
        }
    }

    float any() {
        if (std::uniform_real_distribution<double>(0.0, 1.0)(gen) >= special) return ordinary();
        switch (next() % 4) {
            case 0:
                return sign(0.0f);
            case 1:
                return sign(kInf);
            case 2: {  // NaN of either sign, quiet or signalling, any payload
                std::uint32_t b = 0x7f800000u | (static_cast<std::uint32_t>(next()) & 0x807fffffu);
                if ((b & 0x007fffffu) == 0) b |= 0x00400000u;
                return from_bits(b);
            }
            default:
                return sign(static_cast<float>(next() % 4));
        }
    }
};

struct EquivalenceCase {
    const char* name;
    std::uint64_t seed;
    double special;         // share of special sample values
    double weight_special;  // share of special weights
};

void PrintTo(const EquivalenceCase& c, std::ostream* os) {
    *os << c.name;
}

class CombineEquivalenceTest : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(CombineEquivalenceTest, MatchesLiteralFormulaBitForBit) {
    const EquivalenceCase& c = GetParam();
    FloatSource src{std::mt19937_64(c.seed), c.special};
    FloatSource wsrc{std::mt19937_64(c.seed ^ 0x9e3779b97f4a7c15ull), c.weight_special};
    for (int trial = 0; trial < 60; ++trial) {
        const auto m = static_cast<std::int32_t>(1 + src.next() % 6);
        const auto n = static_cast<std::int32_t>(1 + src.next() % 12000);
        std::vector<std::vector<C>> rows(static_cast<std::size_t>(n),
                                         std::vector<C>(static_cast<std::size_t>(m)));
        for (auto& row : rows)
            for (auto& x : row) x = C(src.any(), src.any());
        Samples samples(rows);
        OwnedResult res(m);
        for (std::int32_t j = 0; j < m; ++j) {
            res.r.norm_weights.re[j] = wsrc.any();
            res.r.norm_weights.im[j] = wsrc.any();
        }
        // Mostly one channel of weight 1 + 0i (or 1 - 0i), as after normalising.
        if (src.next() % 4 != 0) {
            const auto b = static_cast<std::int32_t>(src.next() % static_cast<std::uint64_t>(m));
            res.r.norm_weights.re[b] = 1.0f;
            res.r.norm_weights.im[b] = (src.next() % 8 == 0) ? -0.0f : 0.0f;
        }
        const CombinedSignal y = combine_channels_apart(samples.set, res.r);

        std::vector<float> yr(static_cast<std::size_t>(n));
        std::vector<float> yi(static_cast<std::size_t>(n));
        float sum_re = 0.0f;
        float sum_im = 0.0f;
        reference_combine(samples.set, res.r.norm_weights.re, res.r.norm_weights.im, yr, yi, sum_re,
                          sum_im);
        const Ext en = ext(static_cast<double>(n));
        SCOPED_TRACE("trial " + std::to_string(trial) + " M=" + std::to_string(m));
        int mismatches = 0;
        for (std::int32_t i = 0; i < n && mismatches < 5; ++i) {
            if (bits(yr[static_cast<std::size_t>(i)]) != bits(y.re[static_cast<std::size_t>(i)]) ||
                bits(yi[static_cast<std::size_t>(i)]) != bits(y.im[static_cast<std::size_t>(i)])) {
                ++mismatches;
                ADD_FAILURE() << "sample " << i << ": expected " << std::hex
                              << bits(yr[static_cast<std::size_t>(i)]) << " "
                              << bits(yi[static_cast<std::size_t>(i)]) << ", got "
                              << bits(y.re[static_cast<std::size_t>(i)]) << " "
                              << bits(y.im[static_cast<std::size_t>(i)]);
            }
        }
        ASSERT_EQ(mismatches, 0);
        // Which of two NaNs a sum passes on is the compiler's choice (it may
        // narrow a single + single sum to single arithmetic), so a NaN mean
        // only has to be a NaN.
        EXPECT_TRUE(same_float(to_single(ext(sum_re) / en), res.r.combined_mean_re));
        EXPECT_TRUE(same_float(to_single(ext(sum_im) / en), res.r.combined_mean_im));
    }
}

const EquivalenceCase kEquivalenceCases[] = {
    {"OrdinaryValues", 1, 0.0, 0.0}, {"OrdinaryValuesOtherSeed", 2, 0.0, 0.0},
    {"RareSpecials", 3, 0.001, 0.0}, {"FrequentSpecials", 4, 0.05, 0.0},
    {"MostlySpecials", 5, 0.4, 0.0}, {"SpecialWeights", 6, 0.01, 0.2},
};

INSTANTIATE_TEST_SUITE_P(Cases, CombineEquivalenceTest, ::testing::ValuesIn(kEquivalenceCases),
                         [](const ::testing::TestParamInfo<EquivalenceCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace optcomb::test
