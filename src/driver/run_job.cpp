// The stage sequence of a run.  Every array is created at its fixed point
// between the stages, and each report block is printed as soon as its values
// exist, so what stands on the console when a step fails is fixed too.
#include "driver/run_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "combine/channel_stats.h"
#include "combine/combining.h"
#include "combine/cplx_inverse.h"
#include "combine/optimum_weights.h"
#include "driver/command_line.h"
#include "driver/numeric_environment.h"
#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "exit/signal_handling.h"
#include "input/capture.h"
#include "numeric/cplx.h"
#include "numeric/memory_budget.h"
#include "numeric/sample_source.h"
#include "output/report.h"
#include "output/result_file.h"

namespace optcomb {

namespace {

// The line a lack of memory outside the run's arrays is reported at: that of
// the stage running when it happens.
int current_stage_line = kLineFirstOpen;

[[noreturn]] void run_stages(const std::vector<std::string>& args) {
    // 1. Options; with no file name the run ends here.
    const RunOptions options = parse_command_line(args);
    const std::string& open_name = input_open_name(options);

    // The memory budget is taken before the run holds any buffer: the
    // limits less what the process holds now, less the reserve for its
    // buffers.
    memory_for_arrays();

    // 2. First pass: N and M.  3. The report's first line.
    CaptureReading capture = open_capture(open_name, options.fc);
    print_reading_line(options.input_name, options.fc, capture.channel_count, capture.sample_count);

    // 4. Second pass: the samples, shifted in frequency.
    current_stage_line = kLineSampleArrays;
    const CaptureSamples reading = read_capture(capture);
    if (reading.too_short) {
        print_file_too_short_line();
        end_process(0);
    }
    const SampleSet& samples = reading.samples;
    const std::int32_t n = samples.sample_count;
    const std::int32_t m = samples.channel_count;

    // 5. and 6. Channel statistics and their blocks.
    current_stage_line = kLineStatsArrays;
    const SampleSource source = planes_source(samples);
    ChannelStats stats = compute_channel_stats(source);
    print_signals_block(stats.mean, stats.snr_db, m);
    print_matrix_block("noise covariance:", stats.noise_cov, m);

    // 7. The inverse and both weight vectors, all before the inversion.
    current_stage_line = kLineInverseArrays;
    CplxMatrix r;
    CombinerResult result;
    int err = create_cplx_matrix(r, m);
    if (err == 0) err = create_cplx_vector(result.weights, m);
    if (err == 0) err = create_cplx_vector(result.norm_weights, m);
    if (err != 0) abort_with_error(err, kLineInverseArrays);

    // 8. Inversion; the diagonal of the inverse is made exactly real.
    invert_cplx_matrix(stats.noise_cov, r, m);
    clear_diagonal_imag(r);
    print_matrix_block("inverted noise covariance:", r, m);

    // 9. Weights.
    compute_optimum_weights(r, stats, m, result);
    print_weights_block("optimum weights:", result.weights, m);
    print_weights_block("normalized optimum weights:", result.norm_weights, m);

    // 10. The combined signal.  Its two planes are taken from the run's memory
    // at their fixed point, so that a run without room for them fails there,
    // but the signal is stored over the samples, which nothing needs after
    // the combining: the run touches no fresh memory for it.
    current_stage_line = kLineCombinedArrays;
    if (int e = reserve_cplx_vector(n)) abort_with_error(e, kLineCombinedArrays);
    const CplxVector combined{n, samples.x_re, samples.x_im};
    combine_channels(source, result, combined);
    print_combined_block(result.combined_mean_re, result.combined_mean_im, result.combined_snr_db);

    // 11. The result file.  12. The end.
    current_stage_line = kLineResultFile;
    write_result_file(options.input_name, samples, combined);
    end_process(0);
}

}  // namespace

namespace {

// A standard stream the tool was started without is opened on /dev/null, so
// that no file the run opens takes its number: the report would otherwise be
// written into the result file.
void open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

[[noreturn]] void out_of_memory() {
    abort_with_error(kErrOutOfMemory, current_stage_line);
}

// When even the exception for a lack of memory cannot be had, the runtime
// terminates without one.  Only the standard containers throw in this program
// (the names and the texts read from the system), and only for want of
// memory, so such an ending is reported as what it is instead of as an abort.
[[noreturn]] void on_terminate() {
    out_of_memory();
}

}  // namespace

void run_job(int argc, char** argv) {
    open_missing_standard_streams();
    establish_numeric_environment();
    install_signal_handling();
    std::set_terminate(on_terminate);
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        run_stages(args);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::length_error&) {  // a size that cannot be represented
        out_of_memory();
    }
}

}  // namespace optcomb
