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
#include "output/recording_result.h"
#include "output/report.h"
#include "output/result_file.h"

namespace optcomb {

namespace {

// The line a lack of memory outside the run's arrays is reported at: that of
// the stage running when it happens.
int current_stage_line = kLineFirstOpen;

// The result of a recording, itself a recording: its metadata from the
// input's and the run's figures, its samples the combined signal made a
// block at a time.
void write_recording_result(const RunOptions& options, const CaptureSamples& reading,
                            const ChannelStats& stats, const CombinerResult& result) {
    const RecordingLayout& layout = *reading.recording;
    const StreamLayout& first = layout.streams.front();
    RecordingResultFacts facts;
    facts.input_name = options.input_name;
    facts.sample_rate = layout.sample_rate;
    facts.offset = layout.offset;
    facts.datetime = first.datetime;
    facts.has_frequency = first.has_frequency;
    facts.frequency = first.frequency;
    facts.fc = options.fc;
    facts.channels = reading.source.channel_count;
    facts.means = stats.mean;
    facts.snr_db = stats.snr_db;
    facts.norm_weights = result.norm_weights;
    facts.combined_mean_re = result.combined_mean_re;
    facts.combined_mean_im = result.combined_mean_im;
    facts.combined_snr_db = result.combined_snr_db;
    open_recording_result(facts);
    for_each_combined_block(
        reading.source, result.norm_weights,
        [](void*, const float* yr, const float* yi, std::int64_t count) {
            write_recording_samples(yr, yi, static_cast<std::size_t>(count));
        },
        nullptr);
    close_recording_result();
}

[[noreturn]] void run_stages(const std::vector<std::string>& args) {
    // The usage or the version, asked for alone, instead of a run.
    switch (program_request(args)) {
        case ProgramRequest::help:
            print_help_text();
            end_process(0);
        case ProgramRequest::version:
            print_version_line(OPTCOMB_VERSION);
            end_process(0);
        case ProgramRequest::run:
            break;
    }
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
    const SampleSource& source = reading.source;
    const auto n = static_cast<std::int32_t>(source.sample_count);
    const std::int32_t m = source.channel_count;

    // 5. and 6. Channel statistics and their blocks.
    current_stage_line = kLineStatsArrays;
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
    // the combining: the run touches no fresh memory for it.  A recording's
    // signal is not stored: it is made anew, a block at a time, for each
    // pass over it.
    current_stage_line = kLineCombinedArrays;
    CplxVector combined;
    if (reading.recording == nullptr) {
        if (int e = reserve_cplx_vector(n)) abort_with_error(e, kLineCombinedArrays);
        combined = CplxVector{n, reading.samples.x_re, reading.samples.x_im};
    }
    combine_channels(source, result, combined);
    print_combined_block(result.combined_mean_re, result.combined_mean_im, result.combined_snr_db);

    // 11. The result file.  12. The end.
    current_stage_line = kLineResultFile;
    if (reading.recording == nullptr)
        write_result_file(options.input_name, reading.samples, combined);
    else
        write_recording_result(options, reading, stats, result);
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
