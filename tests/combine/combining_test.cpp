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
    combine_channels(samples.set, res.r);
    const CombinedSignal y(samples.set, res.r);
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
    combine_channels(all.set, many.r);
    combine_channels(pair.set, two.r);
    const CombinedSignal y_many(all.set, many.r);
    const CombinedSignal y_two(pair.set, two.r);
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

// The combined signal kept in its own planes or made again block by block
// gives the same signal, mean and SNR, also across several blocks.
class KeptOrMadeAgainTest : public ::testing::TestWithParam<int> {};

TEST_P(KeptOrMadeAgainTest, GiveTheSameSignalMeanAndSnr) {
    const int m = GetParam();
    std::mt19937 gen(static_cast<unsigned>(7 + m));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<C>> rows(2 * kCombinedBlock + 77,
                                     std::vector<C>(static_cast<std::size_t>(m)));
    for (auto& row : rows)
        for (auto& x : row) x = C(0.3f + dist(gen), -0.1f + dist(gen));
    Samples samples(rows);
    OwnedResult made(m);
    OwnedResult kept(m);
    for (int j = 0; j < m; ++j) {
        made.r.norm_weights.re[j] = kept.r.norm_weights.re[j] = dist(gen);
        made.r.norm_weights.im[j] = kept.r.norm_weights.im[j] = dist(gen);
    }
    CplxVector keep;
    ASSERT_EQ(create_cplx_vector(keep, samples.set.sample_count), 0);
    combine_channels(samples.set, made.r);
    combine_channels(samples.set, kept.r, &keep);
    const CombinedSignal y(samples.set, made.r);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(bits(y.re[i]), bits(keep.re[i])) << "sample " << i + 1;
        ASSERT_EQ(bits(y.im[i]), bits(keep.im[i])) << "sample " << i + 1;
    }
    EXPECT_EQ(bits(made.r.combined_mean_re), bits(kept.r.combined_mean_re));
    EXPECT_EQ(bits(made.r.combined_mean_im), bits(kept.r.combined_mean_im));
    EXPECT_EQ(bits(made.r.combined_snr_db), bits(kept.r.combined_snr_db));
    release(keep);
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, KeptOrMadeAgainTest, ::testing::Values(1, 2, 3, 6),
                         channel_count_name);

}  // namespace
}  // namespace optcomb::test
