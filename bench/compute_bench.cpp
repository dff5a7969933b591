// Micro benchmark of the combining computation: channel statistics, inversion,
// weights and combining on random samples, timed stage by stage.
// Usage: optcomb_compute_bench [N M [repeats]]; without arguments it runs
// 10^7 x 2 and 10^6 x 8.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "combine/channel_stats.h"
#include "combine/combining.h"
#include "combine/cplx_inverse.h"
#include "combine/optimum_weights.h"
#include "numeric/cplx.h"
#include "numeric/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort a figure.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void fail(const char* what) {
    std::fprintf(stderr, "cannot create %s\n", what);
    std::exit(1);
}

// A constant signal of different phase per channel plus Gaussian noise.
optcomb::SampleSet random_samples(std::int32_t n, std::int32_t m) {
    optcomb::SampleSet s;
    s.sample_count = n;
    s.channel_count = m;
    // A nonzero result of a create function means failure. The stamps take one value per instant,
    // the two planes n * m values each.
    if (optcomb::create_zeroed_array(&s.stamp_store, n) ||
        optcomb::create_zeroed_array(&s.x_re, n, m) || optcomb::create_zeroed_array(&s.x_im, n, m))
        fail("samples");
    // The fixed seed repeats the same noise for the same n and m, so separate runs time the same
    // data.
    std::mt19937_64 gen(12345);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (std::int64_t i = 0; i < n; ++i) {
        s.stamp_store[i] = static_cast<double>(i) * 1.25e-4;
        for (std::int64_t j = 0; j < m; ++j) {
            const float amp = 0.01f * static_cast<float>(j + 1);
            // The channels of one instant lie side by side: counted from 0 and with m = 8, instant
            // 2 of channel 3 is at index 19. The mean of channel j is 0.01 * (j + 1) in the real
            // part and -0.5 times that in the imaginary part, so channel 1 varies around 0.02 and
            // -0.01.
            s.x_re[i * m + j] = amp + noise(gen);
            s.x_im[i * m + j] = -0.5f * amp + noise(gen);
        }
    }
    // The arrays leave as plain pointers, which run releases with std::free after its last repeat.
    return s;
}

void run(std::int32_t n, std::int32_t m, int repeats) {
    const optcomb::SampleSet s = random_samples(n, m);
    // The combined signal apart from the samples, which every repeat reads again.
    optcomb::CplxVector y;
    if (optcomb::create_cplx_vector(y, n)) fail("combined signal");
    // Each figure keeps its own minimum, possibly from different repeats, so the best total need
    // not be the sum of the four best stages.
    double best[5] = {1e30, 1e30, 1e30, 1e30, 1e30};
    float check = 0.0f;
    for (int rep = 0; rep < repeats; ++rep) {
        const Clock::time_point t0 = Clock::now();
        optcomb::ChannelStats stats = optcomb::compute_channel_stats(optcomb::planes_source(s));
        const double t_stats = seconds_since(t0);

        Clock::time_point t1 = Clock::now();
        optcomb::CplxMatrix r;
        optcomb::CombinerResult res;
        // Allocating the inverse and the weight vectors counts towards the inversion time, not the
        // weights time.
        if (optcomb::create_cplx_matrix(r, m) || optcomb::create_cplx_vector(res.weights, m) ||
            optcomb::create_cplx_vector(res.norm_weights, m))
            fail("inverse");
        optcomb::invert_cplx_matrix(stats.noise_cov, r, m);
        optcomb::clear_diagonal_imag(r);
        const double t_inv = seconds_since(t1);

        t1 = Clock::now();
        optcomb::compute_optimum_weights(r, stats, m, res);
        const double t_w = seconds_since(t1);

        t1 = Clock::now();
        optcomb::combine_channels(optcomb::planes_source(s), res, y);
        const double t_comb = seconds_since(t1);
        // Taken from t0 and before the frees below, so it also holds the small gaps between stages
        // but not the release of memory.
        const double total = seconds_since(t0);

        const double figures[5] = {t_stats, t_inv, t_w, t_comb, total};
        for (int q = 0; q < 5; ++q)
            if (figures[q] < best[q]) best[q] = figures[q];
        // Printed as a mean over the repeats, which ties the output to the computed results.
        check += res.combined_snr_db;

        // The statistics, inverse and weights are made anew in each repeat; without these frees
        // memory would grow with the repeat count.
        std::free(stats.mean.re);
        std::free(stats.mean.im);
        std::free(stats.noise_cov.re);
        std::free(stats.noise_cov.im);
        std::free(stats.snr_db);
        std::free(r.re);
        std::free(r.im);
        std::free(res.weights.re);
        std::free(res.weights.im);
        std::free(res.norm_weights.re);
        std::free(res.norm_weights.im);
    }
    std::printf(
        "N=%d M=%d (best of %d): stats %.3f s, inverse %.6f s, weights %.6f s, "
        "combine %.3f s, total %.3f s  [snr %.4f dB]\n",
        n, m, repeats, best[0], best[1], best[2], best[3], best[4],
        static_cast<double>(check / static_cast<float>(repeats)));
    std::free(s.stamp_store);
    std::free(s.x_re);
    std::free(s.x_im);
}

}  // namespace

int main(int argc, char** argv) {
    // N without M is not enough to choose a size: the two default runs follow then.
    if (argc >= 3) {
        const int repeats = argc >= 4 ? std::atoi(argv[3]) : 3;
        run(std::atoi(argv[1]), std::atoi(argv[2]), repeats);
        return 0;
    }
    run(10000000, 2, 3);
    run(1000000, 8, 3);
    return 0;
}
