// Channel means, noise covariance and SNR: the edge cases by exact bit pattern,
// the order of the running sums, and the invariants of the covariance.
#include "combine/channel_stats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "combine_fixture.h"

namespace optcomb::test {
namespace {

struct StatsCase {
    const char* name;
    std::vector<std::vector<C>> rows;  // rows[i][j]: sample i of channel j
    std::vector<C> mean;
    std::vector<C> cov;  // row-major M x M
    std::vector<float> snr;
};

void PrintTo(const StatsCase& c, std::ostream* os) {
    *os << c.name;
}

// 10 log10(8) and 10 log10(16), nearest singles.
const float kDb8 = from_bits(0x41107e91u);
const float kDb16 = from_bits(0x4140a8c1u);

const StatsCase kStatsCases[] = {
    // N = 1: every deviation is 0; n = 0 gives +inf for a non-zero sample, NaN for zero.
    {"OneSample",
     {{C(3, -4), C(0, 0)}},
     {C(3, -4), C(0, 0)},
     {C(0, 0), C(0, 0), C(0, 0), C(0, 0)},
     {kInf, kNaN}},
    // A channel of zeros: zero row and column, NaN SNR; the other channel is untouched.
    {"ZeroChannel",
     {{C(1, 2), C(0, 0)}, {C(3, 2), C(0, 0)}},
     {C(2, 2), C(0, 0)},
     {C(1, 0), C(0, 0), C(0, 0), C(0, 0)},
     {kDb16, kNaN}},
    // Every sample alike and exact: no noise, +inf SNR.
    {"Noiseless",
     {{C(1.5f, -2)}, {C(1.5f, -2)}, {C(1.5f, -2)}, {C(1.5f, -2)}},
     {C(1.5f, -2)},
     {C(0, 0)},
     {kInf}},
    // Zero mean with noise: x = 0, -inf dB.
    {"ZeroMeanWithNoise", {{C(1, 0)}, {C(-1, 0)}}, {C(0, 0)}, {C(1, 0)}, {-kInf}},
    // s = 4, n = 1, N = 2: x = 8.
    {"KnownSnr", {{C(1, 0)}, {C(3, 0)}}, {C(2, 0)}, {C(1, 0)}, {kDb8}},
    // C(1,2) = sum x1 conj(x2) / N = -i; C(2,1) its conjugate.
    {"ConjugatePair",
     {{C(1, 0), C(0, 1)}, {C(-1, 0), C(0, -1)}},
     {C(0, 0), C(0, 0)},
     {C(1, 0), C(0, -1), C(0, 1), C(1, 0)},
     {-kInf, -kInf}},
    // Identical channels: equal means and SNRs, all four elements equal and real.
    {"IdenticalChannels",
     {{C(1, 2), C(1, 2)}, {C(3, 2), C(3, 2)}},
     {C(2, 2), C(2, 2)},
     {C(1, 0), C(1, 0), C(1, 0), C(1, 0)},
     {kDb16, kDb16}},
    // Channel sums rounded per addition in file order: 1e8 + 1 loses the 1,
    // so the mean is 0, not 1/3.  The squares: 1e16 + 1 + 1e16, each rounded.
    {"ChannelSumsInFileOrder",
     {{C(1e8f, 0)}, {C(1, 0)}, {C(-1e8f, 0)}},
     {C(0, 0)},
     {C(from_bits(0x59bd7a63u), 0)},
     {-kInf}},
    // Covariance sums in the order i = 1..N: the two 2^24 first, after which
    // every 1 is lost (reversed, the ones would survive: 2^22 + 1).
    {"CovarianceSumsInSampleOrder",
     {{C(4096, 0)},
      {C(-4096, 0)},
      {C(1, 0)},
      {C(-1, 0)},
      {C(1, 0)},
      {C(-1, 0)},
      {C(1, 0)},
      {C(-1, 0)}},
     {C(0, 0)},
     {C(4194304.0f, 0)},
     {-kInf}},
};

class StatsCaseTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatsCaseTest, MeansCovarianceAndSnrBitExact) {
    const StatsCase& c = GetParam();
    Samples samples(c.rows);
    OwnedStats stats(samples.set);
    const std::size_t m = c.mean.size();
    for (std::size_t j = 0; j < m; ++j) {
        SCOPED_TRACE("channel " + std::to_string(j + 1));
        EXPECT_TRUE(same_float(c.mean[j].real(), stats.s.mean.re[j]));
        EXPECT_TRUE(same_float(c.mean[j].imag(), stats.s.mean.im[j]));
        EXPECT_TRUE(same_float(c.snr[j], stats.s.snr_db[j]));
    }
    for (std::size_t q = 0; q < m * m; ++q) {
        SCOPED_TRACE("covariance element " + std::to_string(q));
        EXPECT_TRUE(same_float(c.cov[q].real(), stats.s.noise_cov.re[q]));
        EXPECT_TRUE(same_float(c.cov[q].imag(), stats.s.noise_cov.im[q]));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsCaseTest, ::testing::ValuesIn(kStatsCases),
                         [](const ::testing::TestParamInfo<StatsCase>& info) {
                             return std::string(info.param.name);
                         });

// A NaN sample spoils its channel's mean, SNR and covariance row and column;
// the diagonal imaginary part is still exactly +0 and the other channel's own
// statistics are untouched.
TEST(ChannelStats, NanSampleFlowsThroughItsChannel) {
    Samples samples({{C(1, 0), C(1, 2)}, {C(kNaN, 0), C(3, 2)}});
    OwnedStats stats(samples.set);
    const ChannelStats& s = stats.s;
    EXPECT_TRUE(std::isnan(s.mean.re[0]));
    EXPECT_TRUE(same_float(0.0f, s.mean.im[0]));
    EXPECT_TRUE(std::isnan(s.snr_db[0]));
    EXPECT_TRUE(std::isnan(s.noise_cov.re[0]));
    EXPECT_EQ(bits(s.noise_cov.im[0]), 0u);
    EXPECT_TRUE(std::isnan(s.noise_cov.re[1]));
    EXPECT_TRUE(std::isnan(s.noise_cov.re[2]));
    EXPECT_TRUE(same_float(2.0f, s.mean.re[1]));
    EXPECT_TRUE(same_float(1.0f, s.noise_cov.re[3]));
    EXPECT_EQ(bits(s.noise_cov.im[3]), 0u);
    EXPECT_TRUE(same_float(kDb16, s.snr_db[1]));
}

// For finite samples C(k,j) is exactly conj(C(j,k)), and every diagonal
// imaginary part is exactly +0.
TEST(ChannelStats, CovarianceIsExactlyHermitian) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    std::vector<std::vector<C>> rows(97, std::vector<C>(3));
    for (auto& row : rows)
        for (auto& x : row) x = C(dist(gen), dist(gen));
    Samples samples(rows);
    OwnedStats stats(samples.set);
    const CplxMatrix& cov = stats.s.noise_cov;
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(bits(cov.im[j * 3 + j]), 0u);
        EXPECT_GT(cov.re[j * 3 + j], 0.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(bits(cov.re[j * 3 + k]), bits(cov.re[k * 3 + j]));
            EXPECT_EQ(cov.im[j * 3 + k], -cov.im[k * 3 + j]);
        }
    }
}

// Each covariance element depends on its two channels only: the statistics of
// any pair of channels out of M equal, bit for bit, those of the two-channel
// set holding just that pair.  Checked for channel counts that take the
// unrolled and the general kernels.
class ChannelPairTest : public ::testing::TestWithParam<int> {};

TEST_P(ChannelPairTest, PairOfManyEqualsPairAlone) {
    const int m = GetParam();
    std::mt19937 gen(static_cast<unsigned>(m));
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<std::vector<C>> rows(53, std::vector<C>(static_cast<std::size_t>(m)));
    for (auto& row : rows)
        for (auto& x : row) x = C(0.3f + dist(gen), -0.1f + dist(gen));
    Samples all(rows);
    OwnedStats full(all.set);
    for (int j = 0; j < m; ++j) {
        for (int k = j + 1; k < m; ++k) {
            SCOPED_TRACE("channels " + std::to_string(j + 1) + " and " + std::to_string(k + 1));
            std::vector<std::vector<C>> pair_rows;
            for (const auto& row : rows) pair_rows.push_back({row[j], row[k]});
            Samples pair(pair_rows);
            OwnedStats two(pair.set);
            const int idx[2] = {j, k};
            for (int p = 0; p < 2; ++p) {
                EXPECT_EQ(bits(full.s.mean.re[idx[p]]), bits(two.s.mean.re[p]));
                EXPECT_EQ(bits(full.s.mean.im[idx[p]]), bits(two.s.mean.im[p]));
                EXPECT_EQ(bits(full.s.snr_db[idx[p]]), bits(two.s.snr_db[p]));
                for (int q = 0; q < 2; ++q) {
                    EXPECT_EQ(bits(full.s.noise_cov.re[idx[p] * m + idx[q]]),
                              bits(two.s.noise_cov.re[p * 2 + q]));
                    EXPECT_EQ(bits(full.s.noise_cov.im[idx[p] * m + idx[q]]),
                              bits(two.s.noise_cov.im[p * 2 + q]));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, ChannelPairTest, ::testing::Values(3, 4, 5, 8),
                         channel_count_name);

// e = c a - d b with a = c = 1 + 2^-12 and b = -d = 2^-30: the exact value
// 1 + 2^-11 + 2^-24 + 2^-60 lies just above a single-precision midpoint.  The
// extended type holds the 2^-60 and rounds up; a double intermediate would
// drop it and round the tie to even.
TEST(ChannelStats, CovarianceProductKeepsExtendedPrecision) {
    const float a = 1.0f + 0x1p-12f;
    const float b = 0x1p-30f;
    Samples samples({{C(a, b)}, {C(-a, -b)}});
    OwnedStats stats(samples.set);
    EXPECT_EQ(bits(stats.s.noise_cov.re[0]), 0x3f801001u);  // double: 0x3f801000
}

// A covariance too large to create ends the run with "out of memory" at the
// statistics' line.
TEST(ChannelStatsDeathTest, CovarianceThatCannotBeCreatedReportsLine85) {
    // The means would fit; the covariance of 2^31 - 1 channels cannot.
    SampleSet s;
    s.sample_count = 1;
    s.channel_count = 2147483647;
    EXPECT_EXIT(compute_channel_stats(planes_source(s)), ::testing::ExitedWithCode(4),
                "out of memory\\) at line 85 ");
}

}  // namespace
}  // namespace optcomb::test
