// Fuzz target: the whole job on one input file, every stage that does not end
// the process: both passes, statistics, inversion, weights, combining and the
// report and result lines (written to /dev/null).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "combine/channel_stats.h"
#include "combine/combining.h"
#include "combine/cplx_inverse.h"
#include "combine/optimum_weights.h"
#include "fuzz_input_file.h"
#include "input/capture.h"
#include "numeric/sample_source.h"
#include "numeric/time_stamps.h"
#include "output/number_text.h"
#include "output/report.h"

namespace {

// Frees both planes but leaves the pointers as they were, so a vector is released once and not
// read afterwards.
void release(optcomb::CplxVector& v) {
    std::free(v.re);
    std::free(v.im);
}

void release(optcomb::CplxMatrix& a) {
    std::free(a.re);
    std::free(a.im);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Descriptor 1 is redirected before the first input runs, so the report blocks cost no
    // terminal output; standard error is left alone.
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    // The first byte picks the shift frequency, the rest is the file.
    static const double frequencies[] = {0.0, 1500.0, -2000.0, 0.5, 1e300, 1e-300};
    // The modulus must equal the number of table entries: a first byte of 7 picks entry 1, 1500.0.
    // An empty input takes 0.0.
    const double fc = size > 0 ? frequencies[data[0] % 6] : 0.0;
    // The comparison counts as 1 or 0, so the selector byte is skipped when there is one and an
    // empty input becomes an empty file.
    const std::string& name =
        optcomb::fuzzing::write_input_file(data + (size > 0), size - (size > 0));

    optcomb::CaptureReading capture = optcomb::open_capture(name, fc);
    const std::int64_t n = capture.sample_count;
    const std::int64_t m = capture.channel_count;
    // Bounds the work of one input: 1000 instants of 64 channels (64000 values) go on, 20000 of 4
    // (80000) stop here.
    if (n < 1 || m < 1 || n * m > 1 << 16 || m > 64) return 0;
    optcomb::print_reading_line(name, fc, m, n);

    optcomb::CaptureSamples reading = optcomb::read_capture(capture);
    const optcomb::SampleSet& samples = reading.samples;

    if (!reading.too_short) {
        const std::int32_t mm = samples.channel_count;
        optcomb::ChannelStats stats =
            optcomb::compute_channel_stats(optcomb::planes_source(samples));
        optcomb::print_signals_block(stats.mean, stats.snr_db, mm);
        optcomb::print_matrix_block("noise covariance:", stats.noise_cov, mm);
        optcomb::CplxMatrix r;
        optcomb::CombinerResult result;
        if (optcomb::create_cplx_matrix(r, mm) != 0 ||
            optcomb::create_cplx_vector(result.weights, mm) != 0 ||
            optcomb::create_cplx_vector(result.norm_weights, mm) != 0)
            std::abort();
        optcomb::invert_cplx_matrix(stats.noise_cov, r, mm);
        optcomb::clear_diagonal_imag(r);
        optcomb::print_matrix_block("inverted noise covariance:", r, mm);
        optcomb::compute_optimum_weights(r, stats, mm, result);
        // Channels are numbered from 1 here, so 0 and mm + 1 both abort.
        if (result.best_channel < 1 || result.best_channel > mm) std::abort();
        // The result borrows the samples' own planes, which have room because m is at least 1.
        // Combining overwrites channel samples, so whatever needs them, such as the statistics,
        // must run before it. With m = 3, instant 5 is read from places 15 to 17 and its result
        // belongs in place 5.
        const optcomb::CplxVector y{n, samples.x_re, samples.x_im};
        optcomb::combine_channels(optcomb::planes_source(samples), result, y);
        optcomb::print_combined_block(result.combined_mean_re, result.combined_mean_im,
                                      result.combined_snr_db);
        char text[optcomb::kNumberTextMax];
        std::vector<double> stamps(static_cast<std::size_t>(n));
        const double* const t = optcomb::time_stamps_at(samples, 0, n, stamps.data());
        // Each text overwrites the last one and is not printed; only the formatting is exercised.
        for (std::int64_t i = 0; i < n; ++i) {
            optcomb::format_double(t[i], text);
            optcomb::format_single(y.re[i], text);
            optcomb::format_single(y.im[i], text);
        }
        // y is missing from these releases because its planes belong to the samples.
        release(stats.mean);
        release(stats.noise_cov);
        std::free(stats.snr_db);
        release(r);
        release(result.weights);
        release(result.norm_weights);
    }
    // Reached for a too short capture as well.
    optcomb::release_capture_samples(reading);
    return 0;
}
