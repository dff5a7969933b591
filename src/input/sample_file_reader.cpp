// The two passes over the sample file: the line and channel count (with the
// records read ahead), and the records read (record_reading.h).
#include "input/sample_file_reader.h"

#include <cstdint>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "input/input_text_file.h"
#include "input/record_reading.h"
#include "input/records_ahead.h"
#include "input/stamp_steps.h"
#include "numeric/sample_set.h"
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

void count_sample_file(const std::string& name, double fc, SampleFilePasses& passes,
                       bool read_ahead) {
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

namespace {

constexpr std::int64_t kMaxCount = INT32_MAX;

// The arrays of the second pass, created, and the records read into them.
SampleReading read_records_again(const std::string& name, std::int64_t n, std::int64_t m,
                                 double fc) {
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
    err = open_text_input(file, name);
    if (err != 0) abort_with_error(err, kLineSecondOpen);
    const std::int64_t records =
        read_sample_records(file, samples.sample_count, samples.channel_count, fc, samples);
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
        return read_records_again(passes.name, n, m, passes.fc);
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
