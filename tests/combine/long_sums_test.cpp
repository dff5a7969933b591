// The running sums of long captures: single sums up to 2^20 instants, blocks
// of double sums beyond, and the accuracy of the long sums against exact sums
// of the same terms.
#include "combine/long_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "combine/covariance_sums.h"
#include "combine/variance_sum.h"
#include "combine_fixture.h"
#include "numeric/extended.h"

namespace optcomb::test {
namespace {

// The exact sum of doubles, kept as non-overlapping partials (Shewchuk's
// method, as Python's math.fsum): no term is ever lost.
class ExactSum {
   public:
    void add(double x) {
        std::size_t kept = 0;
        for (double y : partials_) {
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0) partials_[kept++] = lo;
            x = hi;
        }
        partials_.resize(kept);
        partials_.push_back(x);
    }
    // The sum, rounded once more to the extended type (the partials grow in
    // magnitude, so the smallest are added first).
    long double value() const {
        long double sum = 0;
        for (double p : partials_) sum += p;
        return sum;
    }

   private:
    std::vector<double> partials_;
};

double relative_error(Ext got, long double exact) {
    return static_cast<double>(std::fabs((static_cast<long double>(got) - exact) / exact));
}

// N instants of M channels: a tone of unit amplitude at a different phase per
// channel, standing still (as after its shift), plus Gaussian noise of 0.3
// per part, partly common to the channels.
struct ToneCapture {
    std::vector<float> re, im;
    SampleSet set;

    ToneCapture(std::int32_t n, std::int32_t m, std::uint64_t seed) {
        re.resize(static_cast<std::size_t>(n) * m);
        im.resize(re.size());
        std::mt19937_64 gen(seed);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (std::int64_t i = 0; i < n; ++i) {
            const float common_re = noise(gen);
            const float common_im = noise(gen);
            for (std::int64_t j = 0; j < m; ++j) {
                const float phase = 0.7f * static_cast<float>(j);
                const std::size_t q = static_cast<std::size_t>(i * m + j);
                re[q] = std::cos(phase) + noise(gen) + 0.5f * common_re;
                im[q] = std::sin(phase) + noise(gen) + 0.5f * common_im;
            }
        }
        set.sample_count = n;
        set.channel_count = m;
        set.x_re = re.data();
        set.x_im = im.data();
    }
};

// The threshold: 2^20 instants keep the single sums, one more takes the long
// sums.  Samples of 0.1 and a little noise make the single sums drift far
// from the long ones, so each side shows which sums it took.
class SumsAtTheThreshold : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(SumsAtTheThreshold, TakeTheSumsOfTheirLength) {
    const std::int32_t n = GetParam();
    const std::int32_t m = 2;
    std::vector<float> re(static_cast<std::size_t>(n) * m), im(re.size());
    std::mt19937_64 gen(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (std::size_t q = 0; q < re.size(); ++q) {
        re[q] = 0.1f + noise(gen);
        im[q] = -0.2f + noise(gen);
    }
    SampleSet s;
    s.sample_count = n;
    s.channel_count = m;
    s.x_re = re.data();
    s.x_im = im.data();
    const Ext en = ext(static_cast<double>(n));
    // The channel sums by each definition, from the formula step by step.
    float single_re[m] = {};
    float single_im[m] = {};
    Ext total_re[m] = {};
    Ext total_im[m] = {};
    for (std::int64_t first = 0; first < n; first += kSumBlock) {
        double block_re[m] = {};
        double block_im[m] = {};
        for (std::int64_t i = first; i < first + sum_block_count(first, n); ++i) {
            for (std::int64_t j = 0; j < m; ++j) {
                const std::size_t q = static_cast<std::size_t>(i * m + j);
                single_re[j] = to_single(ext(single_re[j]) + ext(re[q]));
                single_im[j] = to_single(ext(single_im[j]) + ext(im[q]));
                block_re[j] = block_re[j] + static_cast<double>(re[q]);
                block_im[j] = block_im[j] + static_cast<double>(im[q]);
            }
        }
        for (std::int64_t j = 0; j < m; ++j) {
            total_re[j] = total_re[j] + ext(block_re[j]);
            total_im[j] = total_im[j] + ext(block_im[j]);
        }
    }
    const bool long_sums = n > (1 << 20);
    ASSERT_EQ(sums_in_blocks(n), long_sums);
    OwnedStats stats(s);
    std::vector<float> single_mean_re(m), single_mean_im(m), long_mean_re(m), long_mean_im(m);
    for (std::int64_t j = 0; j < m; ++j) {
        single_mean_re[j] = to_single(ext(single_re[j]) / en);
        single_mean_im[j] = to_single(ext(single_im[j]) / en);
        long_mean_re[j] = to_single(total_re[j] / en);
        long_mean_im[j] = to_single(total_im[j] / en);
        ASSERT_NE(bits(single_mean_re[j]), bits(long_mean_re[j])) << "the sums agree";
        const float want_re = long_sums ? long_mean_re[j] : single_mean_re[j];
        const float want_im = long_sums ? long_mean_im[j] : single_mean_im[j];
        EXPECT_TRUE(same_float(want_re, stats.s.mean.re[j])) << "channel " << j;
        EXPECT_TRUE(same_float(want_im, stats.s.mean.im[j])) << "channel " << j;
    }
    // The covariance by the element-by-element sums of its length.
    std::vector<float> cre(m * m), cim(m * m);
    std::vector<Ext> tre(m * m), tim(m * m);
    const float* mre = stats.s.mean.re;
    const float* mim = stats.s.mean.im;
    if (long_sums) {
        covariance_totals_full(planes_source(s), mre, mim, tre.data(), tim.data());
    } else {
        covariance_sums_full(planes_source(s), mre, mim, cre.data(), cim.data());
        for (int q = 0; q < m * m; ++q) {
            tre[q] = ext(cre[q]);
            tim[q] = ext(cim[q]);
        }
    }
    for (int q = 0; q < m * m; ++q) {
        EXPECT_TRUE(same_float(to_single(tre[q] / en), stats.s.noise_cov.re[q])) << q;
        if (q % (m + 1) != 0) {
            EXPECT_TRUE(same_float(to_single(tim[q] / en), stats.s.noise_cov.im[q])) << q;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SumsAtTheThreshold,
                         ::testing::Values(std::int32_t{1} << 20, (std::int32_t{1} << 20) + 1),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             return info.param > (1 << 20) ? std::string("JustAbove")
                                                           : std::string("AtTheLimit");
                         });

// Past the threshold every statistic is the correctly rounded value of the
// exact sum of its terms (the single sums are off by parts in 10^4 here), and
// every total lies within 10^-12 of the exact one.
TEST(LongSums, AreExactSumsToWithinTheirBound) {
    const std::int32_t n = (std::int32_t{1} << 21) + 3;
    const std::int32_t m = 2;
    const ToneCapture capture(n, m, 2027);
    const SampleSet& s = capture.set;
    const Ext en = ext(static_cast<double>(n));
    OwnedStats stats(s);
    const float* mre = stats.s.mean.re;
    const float* mim = stats.s.mean.im;

    // The channel sums and the covariance products (each rounded to single
    // as the formula rounds it) summed exactly.
    ExactSum mean_re[m], mean_im[m], cov_re[m * m], cov_im[m * m];
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < m; ++j) {
            mean_re[j].add(s.x_re[i * m + j]);
            mean_im[j].add(s.x_im[i * m + j]);
            for (std::int64_t k = 0; k < m; ++k) {
                const Ext a = ext(to_single(ext(s.x_re[i * m + j]) - ext(mre[j])));
                const Ext b = ext(to_single(ext(s.x_im[i * m + j]) - ext(mim[j])));
                const Ext c = ext(to_single(ext(s.x_re[i * m + k]) - ext(mre[k])));
                const Ext d = ext(to_single(ext(mim[k]) - ext(s.x_im[i * m + k])));
                cov_re[j * m + k].add(to_single(c * a - d * b));
                cov_im[j * m + k].add(to_single(c * b + d * a));
            }
        }
    }
    for (std::int64_t j = 0; j < m; ++j) {
        EXPECT_TRUE(same_float(to_single(mean_re[j].value() / en), mre[j])) << j;
        EXPECT_TRUE(same_float(to_single(mean_im[j].value() / en), mim[j])) << j;
    }
    std::vector<Ext> tre(m * m), tim(m * m);
    covariance_totals(planes_source(s), mre, mim, tre.data(), tim.data());
    for (int q = 0; q < m * m; ++q) {
        EXPECT_LT(relative_error(tre[q], cov_re[q].value()), 1e-12) << q;
        EXPECT_TRUE(same_float(to_single(cov_re[q].value() / en), stats.s.noise_cov.re[q])) << q;
        if (q % (m + 1) != 0) {
            EXPECT_LT(relative_error(tim[q], cov_im[q].value()), 1e-12) << q;
            EXPECT_TRUE(same_float(to_single(cov_im[q].value() / en), stats.s.noise_cov.im[q]))
                << q;
        }
    }

    // The combined signal's mean and variance, from the signal a run makes.
    OwnedResult result(m);
    for (std::int64_t j = 0; j < m; ++j) {
        result.r.norm_weights.re[j] = j == 0 ? 1.0f : 0.3f;
        result.r.norm_weights.im[j] = j == 0 ? 0.0f : -0.2f;
    }
    const CombinedSignal y(s, result.r);
    ExactSum sum_re, sum_im;
    for (std::int64_t i = 0; i < n; ++i) {
        sum_re.add(y.re[i]);
        sum_im.add(y.im[i]);
    }
    combine_channels_apart(s, result.r);
    const float ym_re = result.r.combined_mean_re;
    const float ym_im = result.r.combined_mean_im;
    EXPECT_TRUE(same_float(to_single(sum_re.value() / en), ym_re));
    EXPECT_TRUE(same_float(to_single(sum_im.value() / en), ym_im));
    ExactSum squares;
    for (std::int64_t i = 0; i < n; ++i) {
        const double dr = static_cast<double>(y.re[i]) - ym_re;
        const double di = static_cast<double>(y.im[i]) - ym_im;
        squares.add(dr * dr);
        squares.add(di * di);
    }
    EXPECT_LT(
        relative_error(variance_total(y.re.data(), y.im.data(), n, ym_re, ym_im), squares.value()),
        1e-12);
}

}  // namespace
}  // namespace optcomb::test
