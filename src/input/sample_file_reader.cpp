// The two passes over the sample file: the line and channel count, and the
// records read as one stream of fields, shifted in frequency and stored.
#include "input/sample_file_reader.h"

#include <cmath>
#include <cstdint>

#include "combine/zeroed_array.h"
#include "driver/failure_report.h"
#include "input/frequency_shift.h"
#include "input/plain_field.h"
#include "input/plain_record.h"
#include "input/zero_turn.h"
#include "output/text_sink.h"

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

SampleCounts count_sample_file(const std::string& name) {
    InputTextFile file;
    const int err = open_text_input(file, name);
    if (err != 0) abort_with_error(err, kLineFirstOpen);
    FieldCount first;
    std::int64_t lines = 0;
    if (!at_end_of_input(file)) {
        LineText piece;
        bool out_of_memory = false;
        bool more;
        do {
            more = read_line_piece(file, piece, out_of_memory);
            if (out_of_memory) abort_with_error(kErrOutOfMemory, kLineFirstOpen);
            count_fields_in(first, piece.data, piece.size);
        } while (more);
        release_line_text(piece);
        lines = 1 + count_text_lines(file);
    }
    close_text_input(file);
    SampleCounts counts;
    counts.sample_count = lines;
    counts.channel_count = (first.fields - 1) / 2;
    return counts;
}

// Samples turned by the zero rotation at a time: a block that is still in the
// cache when it is turned.
constexpr std::int64_t kZeroTurnBlock = 1024;

std::int64_t read_sample_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                 SampleSet& samples) {
    std::int32_t i = 0;
    float* re = samples.x_re;
    float* im = samples.x_im;
    // No frequency: a finite time stamp turns by exactly zero, and the records
    // from `unturned` on wait for that turn, done over a block of them at once.
    const bool zero_turn = fc == 0.0;
    std::int32_t unturned = 0;
    const auto turn_records_up_to = [&](std::int32_t end) {
        const std::int64_t first = static_cast<std::int64_t>(unturned) * m;
        shift_by_zero_turn(samples.x_re + first, samples.x_im + first, static_cast<std::int64_t>(end - unturned) * m);
        unturned = end;
    };
    while (i < n && !at_end_of_input(file)) {
        // The record's values first, then the shift in a loop free of calls
        // (a call would make every extended intermediate go through memory).
        double t;
        if (file.exact_fields || !detail::read_plain_record(file, m, t, re, im)) {
            t = next_double_field(file);
            for (std::int32_t j = 0; j < m; ++j) {
                re[j] = next_single_field(file);
                im[j] = next_single_field(file);
            }
        }
        samples.t[i] = t;
        ++i;
        if (zero_turn && std::isfinite(t)) {
            if (static_cast<std::int64_t>(i - unturned) * m >= kZeroTurnBlock) turn_records_up_to(i);
        } else {
            if (zero_turn) turn_records_up_to(i - 1);
            const Rotation turn = rotation_for(fc, t);
            for (std::int32_t j = 0; j < m; ++j) shift_sample(turn, re[j], im[j], re[j], im[j]);
            unturned = i;
        }
        re += m;
        im += m;
    }
    if (zero_turn) turn_records_up_to(i);
    return i;
}

SampleSet read_sample_file(const std::string& name, std::int64_t n, std::int64_t m, double fc) {
    constexpr std::int64_t kMaxCount = INT32_MAX;
    SampleSet samples;
    // Counts beyond the 32-bit range cannot be held: too large for memory.
    int err = n > kMaxCount ? kErrOutOfMemory : create_zeroed_array(&samples.t, n);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = m > kMaxCount ? kErrOutOfMemory : create_zeroed_array(&samples.x_re, n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = create_zeroed_array(&samples.x_im, n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    samples.sample_count = static_cast<std::int32_t>(n);
    samples.channel_count = static_cast<std::int32_t>(m);

    InputTextFile file;
    err = open_text_input(file, name);
    if (err != 0) abort_with_error(err, kLineSecondOpen);
    const std::int64_t records = read_sample_records(file, samples.sample_count, samples.channel_count, fc, samples);
    close_text_input(file);
    if (records < n) {
        put_text(console_sink(), "error: file too short", true);
        end_process(0);
    }
    return samples;
}

}  // namespace optcomb
