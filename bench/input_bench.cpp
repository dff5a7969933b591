// Benchmark of the sample input: the first pass (line count) and the second
// pass (every field scanned, converted and shifted, with its time per field)
// over one capture file, and the record reading alone into arrays already
// in memory (best of a few passes, in ns per line).
// Usage: optcomb_input_bench FILE [fc [baseline]]; with "baseline" the record
// reading keeps to the baseline instructions (SSE2) where the processor has
// wider ones.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/field_scanner.h"
#include "input/record_reading.h"
#include "input/record_slices.h"
#include "input/sample_file_reader.h"
#include "numeric/time_stamps.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [fc [baseline]]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const double fc = argc > 2 ? std::atof(argv[2]) : 0.0;
    if (argc > 3 && std::string(argv[3]) == "baseline") optcomb::allow_wide_record_reading(false);
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) return 1;
    const double mb = static_cast<double>(info.st_size) / 1e6;

    const auto t0 = Clock::now();
    optcomb::SampleFilePasses counted;
    optcomb::count_sample_file(name, fc, counted, false);
    const double count_s = seconds_since(t0);

    // The field scanner alone: every field's text, no conversion.
    const auto ts = Clock::now();
    optcomb::InputTextFile file;
    if (optcomb::open_text_input(file, name) != 0) return 1;
    std::size_t scanned = 0;
    optcomb::ScannedField field;
    while (!optcomb::at_end_of_input(file)) {
        optcomb::scan_numeric_field(file, field);
        scanned += field.length + field.float_marker;
    }
    optcomb::close_text_input(file);
    const double scan_s = seconds_since(ts);

    const auto t1 = Clock::now();
    optcomb::SampleSet set = optcomb::read_sample_file(counted).samples;
    const double read_s = seconds_since(t1);

    // The record reading alone: the arrays of the second pass are reused, so
    // neither their page faults nor their zeroing are timed.
    double records_s = 1e300;
    for (int pass = 0; pass < 5; ++pass) {
        optcomb::InputTextFile again;
        if (optcomb::open_text_input(again, name) != 0) return 1;
        const auto tr = Clock::now();
        optcomb::read_sample_records(again, set.sample_count, set.channel_count, fc, set);
        const double s = seconds_since(tr);
        optcomb::close_text_input(again);
        if (s < records_s) records_s = s;
    }

    // The same in the slices of the first pass on the work threads, where it
    // counted in slices (OPTCOMB_THREADS above 1).
    double sliced_s = 0.0;
    if (counted.slices.count > 0) {
        sliced_s = 1e300;
        for (int pass = 0; pass < 5; ++pass) {
            optcomb::InputTextFile again;
            if (optcomb::open_text_input(again, name, optcomb::kSliceStreamChunk) != 0) return 1;
            const auto tr = Clock::now();
            optcomb::read_text_slices(again, counted.slices, set.sample_count, set.channel_count,
                                      fc, set);
            const double s = seconds_since(tr);
            optcomb::close_text_input(again);
            if (s < sliced_s) sliced_s = s;
        }
    }

    // A checksum, so that nothing of the second pass can be left out.
    double sum = 0.0;
    for (std::int64_t k = 0; k < counted.sample_count * counted.channel_count; ++k)
        sum += set.x_re[k] + set.x_im[k];
    const double fields = static_cast<double>(counted.sample_count) *
                          static_cast<double>(2 * counted.channel_count + 1);
    std::printf(
        "N=%lld M=%lld size=%.1f MB  count %.3f s (%.0f MB/s)  read %.3f s (%.0f MB/s, %.1f "
        "ns/field)"
        "  [scan only %.3f s (%.0f MB/s)]  records %.1f ns/line  sliced %.1f ns/line in %d"
        "  checksum %.6g %zu\n",
        static_cast<long long>(counted.sample_count), static_cast<long long>(counted.channel_count),
        mb, count_s, mb / count_s, read_s, mb / read_s, read_s / fields * 1e9, scan_s, mb / scan_s,
        records_s / static_cast<double>(counted.sample_count) * 1e9,
        sliced_s / static_cast<double>(counted.sample_count) * 1e9, counted.slices.count,
        sum + optcomb::time_stamp_at(set, counted.sample_count - 1), scanned);
    return 0;
}
