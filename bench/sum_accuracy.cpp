// Accuracy of the running sums: for captures of N = 10^5 .. 10^8 instants of
// two channels (a standing tone of amplitude 1 and 0.5 plus Gaussian noise of
// 0.3 per part), the relative error of the single sums and of the long sums
// (blocks of double sums, the tool's sums past 2^20 instants) against a
// compensated extended-precision sum of the same terms, for a channel sum,
// a noise power and a covariance between channels, and the error of the SNR
// in dB that each gives.
// Usage: optcomb_sum_accuracy [N ...]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "combine/covariance_sums.h"
#include "combine/long_sums.h"
#include "numeric/extended.h"
#include "numeric/sample_set.h"

namespace {

using optcomb::Ext;
using optcomb::ext;
using optcomb::to_single;

// A sum of the extended type with the error of each addition carried along
// (Neumaier's compensation): for these terms as good as exact.
struct CompensatedSum {
    long double sum = 0;
    long double carry = 0;
    void add(long double x) {
        const long double t = sum + x;
        carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
    }
    long double value() const { return sum + carry; }
};

double relative(long double got, long double exact) {
    return static_cast<double>(std::fabs((got - exact) / exact));
}

// The SNR in dB of a mean power s and a noise power v over n instants.
double snr_db(long double s, long double v, double n) {
    return 10.0 * std::log10(static_cast<double>(s / v) * n);
}

void run(std::int64_t n) {
    const std::int32_t m = 2;
    std::vector<float> re(static_cast<std::size_t>(n * m)), im(re.size());
    std::mt19937_64 gen(12345);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < m; ++j) {
            const double gain = 1.0 / (1.0 + static_cast<double>(j));
            const double phase = 0.7 * static_cast<double>(j);
            re[static_cast<std::size_t>(i * m + j)] =
                static_cast<float>(gain * std::cos(phase) + noise(gen));
            im[static_cast<std::size_t>(i * m + j)] =
                static_cast<float>(gain * std::sin(phase) + noise(gen));
        }
    }
    optcomb::SampleSet s;
    s.sample_count = static_cast<std::int32_t>(n);
    s.channel_count = m;
    s.x_re = re.data();
    s.x_im = im.data();
    const Ext en = ext(static_cast<double>(n));

    // The sums of channel 1's real parts: single, long, compensated.
    float single = 0.0f;
    Ext blocks = 0;
    CompensatedSum exact;
    for (std::int64_t first = 0; first < n; first += optcomb::kSumBlock) {
        double block = 0.0;
        for (std::int64_t i = first; i < first + optcomb::sum_block_count(first, n); ++i) {
            const float x = re[static_cast<std::size_t>(i * m)];
            single = to_single(ext(single) + ext(x));
            block = block + static_cast<double>(x);
            exact.add(x);
        }
        blocks = blocks + ext(block);
    }
    // The covariance sums about the exact means, single and long, against
    // the compensated sums of the same products.
    float means_re[m], means_im[m];
    for (std::int64_t j = 0; j < m; ++j) {
        CompensatedSum sr, si;
        for (std::int64_t i = 0; i < n; ++i) {
            sr.add(re[static_cast<std::size_t>(i * m + j)]);
            si.add(im[static_cast<std::size_t>(i * m + j)]);
        }
        means_re[j] = to_single(sr.value() / en);
        means_im[j] = to_single(si.value() / en);
    }
    float cov_single_re[m * m] = {}, cov_single_im[m * m] = {};
    Ext cov_long_re[m * m] = {}, cov_long_im[m * m] = {};
    optcomb::covariance_sums(optcomb::planes_source(s), means_re, means_im, cov_single_re,
                             cov_single_im);
    optcomb::covariance_totals(optcomb::planes_source(s), means_re, means_im, cov_long_re,
                               cov_long_im);
    CompensatedSum power, cross;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t q = static_cast<std::size_t>(i * m);
        const Ext a = ext(to_single(ext(re[q]) - ext(means_re[0])));
        const Ext b = ext(to_single(ext(im[q]) - ext(means_im[0])));
        const Ext c = ext(to_single(ext(re[q + 1]) - ext(means_re[1])));
        const Ext d = ext(to_single(ext(means_im[1]) - ext(im[q + 1])));
        power.add(to_single(a * a + b * b));
        cross.add(to_single(c * a - d * b));
    }
    // Channel 1's SNR from its mean power and noise power, by each sum.
    const long double mean_power = static_cast<long double>(means_re[0]) * means_re[0] +
                                   static_cast<long double>(means_im[0]) * means_im[0];
    const double nd = static_cast<double>(n);
    const double snr_exact = snr_db(mean_power, power.value() / en, nd);
    std::printf("%10lld  %9.1e %9.1e   %9.1e %9.1e   %9.1e %9.1e   %8.4f %8.1e\n",
                static_cast<long long>(n), relative(single, exact.value()),
                relative(blocks, exact.value()), relative(cov_single_re[0], power.value()),
                relative(cov_long_re[0], power.value()), relative(cov_single_re[1], cross.value()),
                relative(cov_long_re[1], cross.value()),
                snr_db(mean_power, cov_single_re[0] / en, nd) - snr_exact,
                std::fabs(snr_db(mean_power, cov_long_re[0] / en, nd) - snr_exact));
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("%10s  %19s   %19s   %19s   %17s\n", "", "channel sum", "noise power",
                "covariance 1,2", "SNR error dB");
    std::printf("%10s  %9s %9s   %9s %9s   %9s %9s   %8s %8s\n", "N", "single", "blocks", "single",
                "blocks", "single", "blocks", "single", "blocks");
    if (argc > 1) {
        for (int a = 1; a < argc; ++a) run(std::atoll(argv[a]));
        return 0;
    }
    for (const std::int64_t n : {100000LL, 1000000LL, 10000000LL, 100000000LL}) run(n);
    return 0;
}
