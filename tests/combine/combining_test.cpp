// The combined signal with its mean and SNR, exact to the bit.
#include "combine/combining.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "combine_fixture.h"

namespace optcomb::test {
namespace {

struct CombineCase {
    const char* name;
    std::vector<std::vector<C>> rows;
    std::vector<C> norm_weights;
    std::vector<C> y;
    C mean;
    float snr;
};

void PrintTo(const CombineCase& c, std::ostream* os) {
    *os << c.name;
}

const float kU = 1.0f + 0x1p-12f;
const float kV = 0x1p-30f;

const CombineCase kCombineCases[] = {
    // v = 0 with a non-zero mean: +inf.
    {"NoVarianceNonzeroMean", {{C(2, 1)}, {C(2, 1)}}, {C(1, 0)}, {C(2, 1), C(2, 1)}, C(2, 1), kInf},
    // A zero mean with v > 0: -inf.
    {"ZeroMeanWithVariance",
     {{C(1, 0)}, {C(-1, 0)}},
     {C(1, 0)},
     {C(1, 0), C(-1, 0)},
     C(0, 0),
     -kInf},
    // Both zero: NaN.  N = 1 with a non-zero sample: +inf.
    {"ZeroSignal", {{C(0, 0)}}, {C(1, 0)}, {C(0, 0)}, C(0, 0), kNaN},
    {"OneSample", {{C(3, -4)}}, {C(1, 0)}, {C(3, -4)}, C(3, -4), kInf},
    // The weights are not conjugated: 2 * 1 + i * i = 1 (conjugated it would be 3).
    {"WeightsNotConjugated", {{C(2, 0), C(0, 1)}}, {C(1, 0), C(0, 1)}, {C(1, 0)}, C(1, 0), kInf},
    // Deviations 4096, 1 + i, -4097 - i: u holds 2^24 + 1 in double, so v gets
    // 2^24 + 2 (a single u would lose the 1).  s = 2^26, v = 11187543, x = 3 s / v.
    {"VarianceRunsThroughDouble",
     {{C(12288, 0)}, {C(8193, 1)}, {C(4095, -1)}},
     {C(1, 0)},
     {C(12288, 0), C(8193, 1), C(4095, -1)},
     C(8192, 0),
     from_bits(0x4148d39eu)},  // single u: 0x4148d39f
    // (x2 wn2 + 0) with x2 = u + iv, wn2 = u - iv: (1 + 2^-12)^2 + 2^-60, kept by
    // the extended type (a double intermediate rounds the tie to even: 0x3f801000).
    {"CombiningKeepsExtendedPrecision",
     {{C(0, 0), C(kU, kV)}},
     {C(1, 0), C(kU, -kV)},
     {C(from_bits(0x3f801001u), 0)},
     C(from_bits(0x3f801001u), 0),
     kInf},
};

class CombineCaseTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineCaseTest, SignalMeanAndSnrBitExact) {
    const CombineCase& c = GetParam();
    Samples samples(c.rows);
    const auto m = static_cast<std::int32_t>(c.norm_weights.size());
    OwnedResult res(m);
    for (std::int32_t j = 0; j < m; ++j) {
        res.r.norm_weights.re[j] = c.norm_weights[j].real();
        res.r.norm_weights.im[j] = c.norm_weights[j].imag();
    }
    const CombinedSignal y = combine_channels_apart(samples.set, res.r);
    for (std::size_t i = 0; i < c.y.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        EXPECT_TRUE(same_float(c.y[i].real(), y.re[i]));
        EXPECT_TRUE(same_float(c.y[i].imag(), y.im[i]));
    }
    EXPECT_TRUE(same_float(c.mean.real(), res.r.combined_mean_re));
    EXPECT_TRUE(same_float(c.mean.imag(), res.r.combined_mean_im));
    EXPECT_TRUE(same_float(c.snr, res.r.combined_snr_db));
}

INSTANTIATE_TEST_SUITE_P(Cases, CombineCaseTest, ::testing::ValuesIn(kCombineCases),
                         [](const ::testing::TestParamInfo<CombineCase>& info) {
                             return std::string(info.param.name);
                         });

// Channels weighted 0 + 0i add exactly nothing to finite sums, so M channels of
// which only the first two are weighted combine, bit for bit, like those two
// alone.  Checked for channel counts that take the unrolled and the general
// kernels.
class ZeroWeightChannelsTest : public ::testing::TestWithParam<int> {};

TEST_P(ZeroWeightChannelsTest, CombineLikeTheWeightedPairAlone) {
    const int m = GetParam();
    std::mt19937 gen(static_cast<unsigned>(100 + m));
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<std::vector<C>> rows(61, std::vector<C>(static_cast<std::size_t>(m)));
    std::vector<std::vector<C>> pair_rows;
    for (auto& row : rows) {
        for (auto& x : row) x = C(0.5f + dist(gen), 0.2f + dist(gen));
        pair_rows.push_back({row[0], row[1]});
    }
    const C w1(1, 0);
    const C w2(-0.4f, 0.7f);
    Samples all(rows);
    Samples pair(pair_rows);
    OwnedResult many(m);
    OwnedResult two(2);
    many.r.norm_weights.re[0] = two.r.norm_weights.re[0] = w1.real();
    many.r.norm_weights.re[1] = two.r.norm_weights.re[1] = w2.real();
    many.r.norm_weights.im[1] = two.r.norm_weights.im[1] = w2.imag();
    const CombinedSignal y_many = combine_channels_apart(all.set, many.r);
    const CombinedSignal y_two = combine_channels_apart(pair.set, two.r);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(bits(y_many.re[i]), bits(y_two.re[i])) << "sample " << i + 1;
        ASSERT_EQ(bits(y_many.im[i]), bits(y_two.im[i])) << "sample " << i + 1;
    }
    EXPECT_EQ(bits(many.r.combined_mean_re), bits(two.r.combined_mean_re));
    EXPECT_EQ(bits(many.r.combined_mean_im), bits(two.r.combined_mean_im));
    EXPECT_EQ(bits(many.r.combined_snr_db), bits(two.r.combined_snr_db));
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, ZeroWeightChannelsTest, ::testing::Values(3, 4, 5, 8),
                         channel_count_name);

// The combined signal stored over the sample planes themselves, as a run
// stores it, is the signal made block by block from the untouched samples,
// with the same mean and SNR as when stored apart, also across several blocks.
class InPlaceOrApartTest : public ::testing::TestWithParam<int> {};

TEST_P(InPlaceOrApartTest, GiveTheSameSignalMeanAndSnr) {
    const int m = GetParam();
    std::mt19937 gen(static_cast<unsigned>(7 + m));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<C>> rows(2 * kCombinedBlock + 77,
                                     std::vector<C>(static_cast<std::size_t>(m)));
    for (auto& row : rows)
        for (auto& x : row) x = C(0.3f + dist(gen), -0.1f + dist(gen));
    Samples samples(rows);
    OwnedResult apart(m);
    OwnedResult in_place(m);
    for (int j = 0; j < m; ++j) {
        apart.r.norm_weights.re[j] = in_place.r.norm_weights.re[j] = dist(gen);
        apart.r.norm_weights.im[j] = in_place.r.norm_weights.im[j] = dist(gen);
    }
    const CombinedSignal made(samples.set, apart.r);
    const CombinedSignal y = combine_channels_apart(samples.set, apart.r);
    const SampleSet& s = samples.set;
    combine_channels(planes_source(s), in_place.r, CplxVector{s.sample_count, s.x_re, s.x_im});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(bits(made.re[i]), bits(y.re[i])) << "sample " << i + 1;
        ASSERT_EQ(bits(made.im[i]), bits(y.im[i])) << "sample " << i + 1;
        ASSERT_EQ(bits(made.re[i]), bits(s.x_re[i])) << "sample " << i + 1;
        ASSERT_EQ(bits(made.im[i]), bits(s.x_im[i])) << "sample " << i + 1;
    }
    EXPECT_EQ(bits(apart.r.combined_mean_re), bits(in_place.r.combined_mean_re));
    EXPECT_EQ(bits(apart.r.combined_mean_im), bits(in_place.r.combined_mean_im));
    EXPECT_EQ(bits(apart.r.combined_snr_db), bits(in_place.r.combined_snr_db));
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, InPlaceOrApartTest, ::testing::Values(1, 2, 3, 6),
                         channel_count_name);

}  // namespace
}  // namespace optcomb::test
