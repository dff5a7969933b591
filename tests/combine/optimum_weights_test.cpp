// Optimum weights, the best channel and the normalisation, exact to the bit;
// and the four stages run together.
#include "combine/optimum_weights.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "combine/channel_stats.h"
#include "combine/cplx_inverse.h"
#include "combine_fixture.h"

namespace optcomb::test {
namespace {

// Weights from R and the means alone: a ChannelStats that borrows them.
void run_weights(const OwnedMatrix& r, std::vector<float> mean_re, std::vector<float> mean_im,
                 std::vector<float> snr, OwnedResult& result) {
    ChannelStats stats;
    stats.mean.size = static_cast<std::int64_t>(mean_re.size());
    stats.mean.re = mean_re.data();
    stats.mean.im = mean_im.data();
    stats.snr_db = snr.data();
    compute_optimum_weights(r.a, stats, r.a.order, result.r);
}

// w = conj(R m): R = [[2, i], [-i, 3]], m = (1 + i, 2) give R m = (2 + 4i, 7 - i).
// Channel 2 is best: z = (7 + i)^-1 = (0.14, -0.02) rounded, wn_1 = w_1 z.
TEST(OptimumWeights, WeightsAndNormalisationBitExact) {
    OwnedMatrix r(2, {C(2, 0), C(0, 1), C(0, -1), C(3, 0)});
    OwnedResult res(2);
    run_weights(r, {1, 2}, {1, 0}, {10, 20}, res);
    const CombinerResult& o = res.r;
    EXPECT_TRUE(same_float(2, o.weights.re[0]));
    EXPECT_TRUE(same_float(-4, o.weights.im[0]));
    EXPECT_TRUE(same_float(7, o.weights.re[1]));
    EXPECT_TRUE(same_float(1, o.weights.im[1]));
    EXPECT_EQ(o.best_channel, 2);
    EXPECT_EQ(bits(o.norm_weights.re[0]), 0x3e4ccccdu);
    EXPECT_EQ(bits(o.norm_weights.im[0]), 0xbf19999au);
    EXPECT_EQ(bits(o.norm_weights.re[1]), bits(1.0f));
    EXPECT_EQ(bits(o.norm_weights.im[1]), 0u);
}

// Im w_j is the negated sum: a sum of +0 gives -0, which the report shows.
TEST(OptimumWeights, RealProductGivesNegativeZeroImaginaryPart) {
    OwnedMatrix r(2, {C(1, 0), C(0, 0), C(0, 0), C(1, 0)});
    OwnedResult res(2);
    run_weights(r, {1, 2}, {0, 0}, {3, 1}, res);
    EXPECT_EQ(bits(res.r.weights.im[0]), 0x80000000u);
    EXPECT_EQ(bits(res.r.weights.im[1]), 0x80000000u);
    EXPECT_TRUE(same_float(2, res.r.norm_weights.re[1]));
}

// w_1 = 3 + i: w_1 z rounds to 1 + 7.45e-9 i, but wn_1 is exactly 1 + 0i.
TEST(OptimumWeights, BestNormalisedWeightIsExactlyOne) {
    OwnedMatrix r(2, {C(1, 0), C(0, 0), C(0, 0), C(1, 0)});
    OwnedResult res(2);
    run_weights(r, {3, 1}, {-1, 0}, {10, 5}, res);
    EXPECT_EQ(res.r.best_channel, 1);
    EXPECT_EQ(bits(res.r.norm_weights.re[0]), bits(1.0f));
    EXPECT_EQ(bits(res.r.norm_weights.im[0]), 0u);
    EXPECT_TRUE(same_float(0.3f, res.r.norm_weights.re[1]));
    EXPECT_TRUE(same_float(-0.1f, res.r.norm_weights.im[1]));
}

// A zero best weight (zero row of R): z = 0/0, every other normalised weight NaN.
TEST(OptimumWeights, ZeroBestWeightGivesNanNormalisedWeights) {
    OwnedMatrix r(3);
    OwnedResult res(3);
    run_weights(r, {1, 2, 3}, {1, 0, -1}, {kInf, 4, 5}, res);
    EXPECT_EQ(res.r.best_channel, 1);
    EXPECT_TRUE(same_float(0, res.r.weights.re[0]));
    EXPECT_EQ(bits(res.r.norm_weights.re[0]), bits(1.0f));
    EXPECT_EQ(bits(res.r.norm_weights.im[0]), 0u);
    for (int j = 1; j < 3; ++j) {
        EXPECT_TRUE(std::isnan(res.r.norm_weights.re[j]));
        EXPECT_TRUE(std::isnan(res.r.norm_weights.im[j]));
    }
}

// The weights keep the extended precision: sr at k = 2 is
// (Re m_2 Re R(1,2) + 0) - Im m_2 Im R(1,2) = (1 + 2^-12)^2 + 2^-60.
TEST(OptimumWeights, WeightSumKeepsExtendedPrecision) {
    const float u = 1.0f + 0x1p-12f;
    const float v = 0x1p-30f;
    OwnedMatrix r(2, {C(1, 0), C(u, -v), C(u, v), C(1, 0)});
    OwnedResult res(2);
    run_weights(r, {0, u}, {0, v}, {1, 0}, res);
    EXPECT_EQ(bits(res.r.weights.re[0]), 0x3f801001u);  // double: 0x3f801000
}

struct BestCase {
    const char* name;
    std::vector<float> snr;
    std::int32_t best;
};

void PrintTo(const BestCase& c, std::ostream* os) {
    *os << c.name;
}

const BestCase kBestCases[] = {
    {"Highest", {3, 9, 5}, 2},
    {"TieKeepsEarlier", {3, 5, 5}, 2},
    {"AllNan", {kNaN, kNaN, kNaN}, 1},
    {"NanNeverWins", {kNaN, 4, kNaN}, 2},
    {"AllBelowStart", {-2000, -1500, -kInf}, 1},
    {"StartIsNotExceededByEqual", {-1001, -1000, -1000}, 1},
    {"JustAboveStart", {-1000, -999.9f, -2000}, 2},
    {"PlusInfinity", {20, kInf, 30}, 2},
};

class BestChannelTest : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestChannelTest, PicksFirstStrictlyHighestAboveStart) {
    const BestCase& c = GetParam();
    const auto m = static_cast<std::int32_t>(c.snr.size());
    OwnedMatrix r(m);
    for (std::int32_t j = 0; j < m; ++j) r.a.re[j * m + j] = 1.0f;
    OwnedResult res(m);
    run_weights(r, std::vector<float>(c.snr.size(), 1.0f), std::vector<float>(c.snr.size(), 0.0f),
                c.snr, res);
    EXPECT_EQ(res.r.best_channel, c.best);
    EXPECT_EQ(bits(res.r.norm_weights.re[c.best - 1]), bits(1.0f));
}

INSTANTIATE_TEST_SUITE_P(Cases, BestChannelTest, ::testing::ValuesIn(kBestCases),
                         [](const ::testing::TestParamInfo<BestCase>& info) {
                             return std::string(info.param.name);
                         });

// The four stages one after the other, as a run does them.
struct Pipeline {
    OwnedStats stats;
    OwnedMatrix r;
    OwnedResult res;
    CombinedSignal y;
    explicit Pipeline(const SampleSet& s) : stats(s), r(s.channel_count), res(s.channel_count) {
        invert_cplx_matrix(stats.s.noise_cov, r.a, s.channel_count);
        clear_diagonal_imag(r.a);
        compute_optimum_weights(r.a, stats.s, s.channel_count, res.r);
        y = combine_channels_apart(s, res.r);
    }
};

// M = 1: wn_1 = 1 + 0i, y_i = x_i and the combined mean is the channel mean
// exactly, even where the running sums lose digits; the SNR agrees closely.
TEST(CombinePipeline, OneChannelReproducesItsMean) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<C>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({C(0.25f + dist(gen), -0.5f + dist(gen))});
    rows.push_back({C(3e7f, 1e7f)});
    rows.push_back({C(-3e7f, -1e7f)});
    Samples samples(rows);
    Pipeline p(samples.set);
    EXPECT_EQ(p.res.r.best_channel, 1);
    EXPECT_EQ(bits(p.res.r.norm_weights.re[0]), bits(1.0f));
    EXPECT_EQ(bits(p.res.r.norm_weights.im[0]), 0u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(bits(p.y.re[i]), bits(rows[i][0].real()));
        ASSERT_EQ(bits(p.y.im[i]), bits(rows[i][0].imag()));
    }
    EXPECT_EQ(bits(p.res.r.combined_mean_re), bits(p.stats.s.mean.re[0]));
    EXPECT_EQ(bits(p.res.r.combined_mean_im), bits(p.stats.s.mean.im[0]));
    EXPECT_NEAR(p.res.r.combined_snr_db, p.stats.s.snr_db[0], 1e-3);
}

// N = 1, M = 2: R is zero, so every weight is 0, z is NaN and the combined
// signal, its mean and its SNR are NaN; channel 1 (+inf dB) is best.
TEST(CombinePipeline, OneSampleTwoChannelsIsNan) {
    Samples samples({{C(1, 2), C(0, 0)}});
    Pipeline p(samples.set);
    EXPECT_EQ(p.res.r.best_channel, 1);
    EXPECT_EQ(bits(p.res.r.norm_weights.re[0]), bits(1.0f));
    EXPECT_TRUE(std::isnan(p.res.r.norm_weights.re[1]));
    EXPECT_TRUE(std::isnan(p.y.re[0]));
    EXPECT_TRUE(std::isnan(p.y.im[0]));
    EXPECT_TRUE(std::isnan(p.res.r.combined_mean_re));
    EXPECT_TRUE(std::isnan(p.res.r.combined_snr_db));
}

// Two channels carrying the same signal in independent noise: the optimum
// combination beats the better channel, and the best channel is the quieter one.
TEST(CombinePipeline, CombiningTwoNoisyChannelsGainsSnr) {
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<std::vector<C>> rows;
    for (int i = 0; i < 4000; ++i)
        rows.push_back({C(1.0f + 2.0f * noise(gen), 0.5f + 2.0f * noise(gen)),
                        C(-0.5f + noise(gen), 1.0f + noise(gen))});
    Samples samples(rows);
    Pipeline p(samples.set);
    EXPECT_EQ(p.res.r.best_channel, 2);
    EXPECT_GT(p.res.r.combined_snr_db, p.stats.s.snr_db[1]);
    EXPECT_LT(p.res.r.combined_snr_db, p.stats.s.snr_db[1] + 1.5f);
}

}  // namespace
}  // namespace optcomb::test
