// The two passes over the sample file: the line and channel count (with the
// records read ahead), and the records read (record_reading.h).
#include "input/sample_file_reader.h"

#include <sys/stat.h>

#include <cstdint>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "input/input_text_file.h"
#include "input/record_reading.h"
#include "input/record_slices.h"
#include "input/records_ahead.h"
#include "input/stamp_steps.h"
#include "numeric/sample_set.h"
#include "numeric/work_threads.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

void count_fields_in(FieldCount& count, const char* text, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
        if (text[k] == ' ') {
            count.in_gap = count.seen_field;
        } else {
            if (count.in_gap) ++count.fields;
            count.in_gap = false;
            count.seen_field = true;
        }
    }
}

std::int64_t count_line_fields(const char* line, std::size_t size) {
    FieldCount count;
    count_fields_in(count, line, size);
    return count.fields;
}

namespace {

// The bytes of the arrays of a file of m channels whose lines were as long as
// its first, which ends at the file's read position.
std::uint64_t expected_array_bytes(const InputTextFile& file, std::size_t text_start,
                                   std::int64_t m) {
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || info.st_size <= 0) return 0;
    const std::uint64_t line =
        file.chunks == 1 && file.pos > text_start ? file.pos - text_start : 1;
    return static_cast<std::uint64_t>(info.st_size) / line *
           (8 + 8 * static_cast<std::uint64_t>(m));
}

// The first pass, in slices at the offsets `proposed` (count of them) where
// they are given, else as one stream (read ahead where it may be), or in the
// slices of the work threads where there are more than one.
void count_file(const std::string& name, double fc, SampleFilePasses& passes, bool read_ahead,
                const std::int64_t* proposed, int count) {
    passes = SampleFilePasses{};
    passes.name = name;
    passes.fc = fc;
    RecordsAhead& ahead = passes.ahead;
    InputTextFile file;
    const int err = open_text_input(file, name);
    if (err != 0) abort_with_error(err, kLineFirstOpen);
    FieldCount first;
    std::int64_t lines = 0;
    if (!at_end_of_input(file)) {
        const std::size_t text_start = file.pos;
        LineText piece;
        bool out_of_memory = false;
        bool more;
        do {
            more = read_line_piece(file, piece, out_of_memory);
            if (out_of_memory) abort_with_error(kErrOutOfMemory, kLineFirstOpen);
            count_fields_in(first, piece.data, piece.size);
        } while (more);
        release_line_text(piece);
        const std::int64_t m = (first.fields - 1) / 2;
        std::int64_t starts[kMostSlices];
        if (proposed == nullptr && m >= 1 && work_thread_count() > 1) {
            struct stat info;
            if (::fstat(file.fd, &info) == 0)
                count = proposed_slice_starts(info.st_size, work_thread_count(), starts);
            proposed = starts;
        }
        // The lines of every slice, counted on the threads, which leave room
        // for arrays of records as long as the first line.
        if (m >= 1 && m <= INT32_MAX && count > 0 &&
            count_text_slices(file.fd, proposed, count, expected_array_bytes(file, text_start, m),
                              passes.slices)) {
            close_text_input(file);
            for (int k = 0; k < passes.slices.count; ++k) lines += passes.slices.lines[k];
            passes.sample_count = lines;
            passes.channel_count = m;
            return;
        }
        // The records from the start of the text, which is still in the
        // buffer when the first line lay in the first chunk.
        if (read_ahead && m >= 1 && m <= INT32_MAX && file.chunks == 1 &&
            reserve_records_ahead(ahead, file.fd, file.pos - text_start, m)) {
            LineTally tally;
            tally_text_lines(tally, file.buf, text_start, file.end);
            file.tally = &tally;
            file.pos = text_start;
            read_records_ahead(file, tally, fc, ahead);
            // The rest of the file, for the count.
            while (refill_text_input(file)) file.pos = file.end;
            file.tally = nullptr;
            lines = tally.lines;
        } else {
            lines = 1 + count_text_lines(file);
        }
    }
    close_text_input(file);
    passes.sample_count = lines;
    passes.channel_count = (first.fields - 1) / 2;
}

}  // namespace

void count_sample_file(const std::string& name, double fc, SampleFilePasses& passes,
                       bool read_ahead) {
    count_file(name, fc, passes, read_ahead, nullptr, 0);
}

void count_sample_file_in_slices(const std::string& name, double fc, SampleFilePasses& passes,
                                 const std::int64_t* starts, int count) {
    count_file(name, fc, passes, false, starts, count);
}

namespace {

constexpr std::int64_t kMaxCount = INT32_MAX;

// The arrays of the second pass, created, and the records read into them
// (in the slices counted, where there are any).
SampleReading read_records_again(const std::string& name, std::int64_t n, std::int64_t m, double fc,
                                 const TextSlices& slices) {
    SampleReading reading;
    SampleSet& samples = reading.samples;
    // Counts beyond the 32-bit range cannot be held: too large for memory.
    int err = n > kMaxCount ? kErrOutOfMemory : create_zeroed_array(&samples.stamp_store, n);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = m > kMaxCount ? kErrOutOfMemory : create_zeroed_array(&samples.x_re, n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = create_zeroed_array(&samples.x_im, n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    samples.sample_count = static_cast<std::int32_t>(n);
    samples.channel_count = static_cast<std::int32_t>(m);
    prepare_stamp_steps(samples, n);

    InputTextFile file;
    // The slices read the file by rooms of their own: the stream's buffers
    // are only enlarged where it reads records.
    err = open_text_input(file, name, slices.count > 0 ? kSliceStreamChunk : kInputChunkSize);
    if (err != 0) abort_with_error(err, kLineSecondOpen);
    const std::int64_t records =
        slices.count > 0
            ? read_text_slices(file, slices, samples.sample_count, samples.channel_count, fc,
                               samples)
            : read_sample_records(file, samples.sample_count, samples.channel_count, fc, samples);
    close_text_input(file);
    reading.too_short = records < n;
    return reading;
}

}  // namespace

SampleReading read_sample_file(SampleFilePasses& passes) {
    const std::int64_t n = passes.sample_count;
    const std::int64_t m = passes.channel_count;
    RecordsAhead& ahead = passes.ahead;
    if (!records_ahead_serve(ahead, n, m)) {
        release_records_ahead(ahead);
        return read_records_again(passes.name, n, m, passes.fc, passes.slices);
    }
    int err = n > kMaxCount ? kErrOutOfMemory : adopt_array<double>(n);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = adopt_array<float>(n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = adopt_array<float>(n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = check_text_input(passes.name);
    if (err != 0) abort_with_error(err, kLineSecondOpen);
    SampleReading reading;
    reading.too_short = ahead.records < n;
    reading.taken_over = true;
    reading.samples = take_records_ahead(ahead, n);
    return reading;
}

}  // namespace optcomb
