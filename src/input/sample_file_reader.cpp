// The two passes over the sample file: the line and channel count (with the
// records read ahead), and the records read (record_reading.h).
#include "input/sample_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "input/record_loop.h"
#include "input/record_reading.h"
#include "input/stamp_steps.h"
#include "numeric/memory_budget.h"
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

namespace {

// The records read ahead: never more than the room holds, nor than the lines
// begun in the chunks delivered so far (the file has at least as many), so
// that no record behind the N-th is begun.  The bound grows as the records
// bring in chunks; when the records have caught up with the lines begun while
// the chunk's text goes on (more records than lines), the reading stops, and
// the second pass reads the file again.  Sets ended when the input ended.
std::int64_t read_records_ahead(InputTextFile& file, const LineTally& tally, std::int32_t room,
                                std::int32_t m, double fc, SampleSet& samples, bool& ended) {
    detail::RecordLoop loop;
    ended = false;
    for (;;) {
        const auto bound = static_cast<std::int32_t>(std::min<std::int64_t>(room, tally.lines));
        continue_records(file, bound, m, fc, samples, loop);
        if (loop.i < bound) {
            ended = true;  // the loops stop short of their bound only at the end
            break;
        }
        if (loop.i == room) break;
        if (tally.lines > loop.i) continue;
        // Where the chunk is read to its end, the next one (which this brings
        // in) may begin more lines.
        if (at_end_of_input(file)) {
            ended = true;
            break;
        }
        if (tally.lines == loop.i) break;
    }
    return finish_records(m, fc, samples, loop);
}

// Room for the records read ahead: twice the lines of the file if they were
// as long as its first (a capture's lines grow as its time stamps do), no
// more than the run's memory budget holds beside nothing else, nor than the
// 32-bit counts allow.  0 when there is no room for even one record.
std::int64_t room_ahead(int fd, std::size_t first_line_bytes, std::int64_t m) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size < 0) return 0;
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t line = first_line_bytes > 0 ? first_line_bytes : 1;
    std::uint64_t room = 2 * (size / line) + 65536;
    if (room > size + 1) room = size + 1;
    const std::uint64_t record_bytes = 8 + 8 * static_cast<std::uint64_t>(m);
    const std::uint64_t budget_room = memory_for_arrays() / record_bytes;
    if (room > budget_room) room = budget_room;
    if (room > INT32_MAX) room = INT32_MAX;
    return static_cast<std::int64_t>(room);
}

bool reserve_records_ahead(RecordsAhead& ahead, std::int64_t room, std::int64_t m) {
    const auto count = static_cast<std::size_t>(room);
    const auto planes = count * static_cast<std::size_t>(m);
    ahead.room = room;
    ahead.samples.sample_count = static_cast<std::int32_t>(room);
    ahead.samples.channel_count = static_cast<std::int32_t>(m);
    ahead.samples.t = static_cast<double*>(reserve_address_space(count * sizeof(double)));
    ahead.samples.x_re = static_cast<float*>(reserve_address_space(planes * sizeof(float)));
    ahead.samples.x_im = static_cast<float*>(reserve_address_space(planes * sizeof(float)));
    if (ahead.samples.t != nullptr && ahead.samples.x_re != nullptr &&
        ahead.samples.x_im != nullptr) {
        prepare_stamp_steps(ahead.samples, room);
        return true;
    }
    release_records_ahead(ahead);
    return false;
}

// The first pass: the first line's fields, then the lines, with the records
// read along where ahead is given.
SampleCounts count_lines_and_fields(const std::string& name, double fc, RecordsAhead* ahead) {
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
        std::int64_t room = 0;
        if (ahead != nullptr && m >= 1 && m <= INT32_MAX && file.chunks == 1)
            room = room_ahead(file.fd, file.pos - text_start, m);
        if (room > 0 && reserve_records_ahead(*ahead, room, m)) {
            LineTally tally;
            tally_text_lines(tally, file.buf, text_start, file.end);
            file.tally = &tally;
            file.pos = text_start;
            ahead->records =
                read_records_ahead(file, tally, static_cast<std::int32_t>(room),
                                   static_cast<std::int32_t>(m), fc, ahead->samples, ahead->ended);
            // The rest of the file, for the count.
            while (refill_text_input(file)) file.pos = file.end;
            file.tally = nullptr;
            lines = tally.lines;
        } else {
            lines = 1 + count_text_lines(file);
        }
    }
    close_text_input(file);
    SampleCounts counts;
    counts.sample_count = lines;
    counts.channel_count = (first.fields - 1) / 2;
    return counts;
}

}  // namespace

SampleCounts count_sample_file(const std::string& name) {
    return count_lines_and_fields(name, 0.0, nullptr);
}

SampleCounts count_sample_file(const std::string& name, double fc, RecordsAhead& ahead) {
    return count_lines_and_fields(name, fc, &ahead);
}

void release_records_ahead(RecordsAhead& ahead) {
    const auto count = static_cast<std::size_t>(ahead.room);
    const auto planes = count * static_cast<std::size_t>(ahead.samples.channel_count);
    release_address_space(ahead.samples.t, count * sizeof(double));
    release_address_space(ahead.samples.x_re, planes * sizeof(float));
    release_address_space(ahead.samples.x_im, planes * sizeof(float));
    ahead = RecordsAhead{};
}

namespace {

constexpr std::int64_t kMaxCount = INT32_MAX;

}  // namespace

SampleReading read_sample_file(const std::string& name, std::int64_t n, std::int64_t m, double fc) {
    SampleReading reading;
    SampleSet& samples = reading.samples;
    // Counts beyond the 32-bit range cannot be held: too large for memory.
    int err = n > kMaxCount ? kErrOutOfMemory : create_zeroed_array(&samples.t, n);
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

namespace {

// Gives the pages of an array's room behind its first `used` bytes back to
// the system, so that the run holds no more address space than its arrays.
void trim_room(void* block, std::size_t used, std::size_t reserved) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t keep = (used + page - 1) / page * page;
    if (keep < reserved) release_address_space(static_cast<char*>(block) + keep, reserved - keep);
}

}  // namespace

SampleReading read_sample_file(const std::string& name, std::int64_t n, std::int64_t m, double fc,
                               RecordsAhead& ahead) {
    // Records stopped by the room or by the lines begun may fall short of the n needed.
    if (ahead.samples.t == nullptr || ahead.samples.channel_count != m ||
        (ahead.records < n && !ahead.ended)) {
        release_records_ahead(ahead);
        return read_sample_file(name, n, m, fc);
    }
    int err = n > kMaxCount ? kErrOutOfMemory : adopt_array<double>(n);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = adopt_array<float>(n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = adopt_array<float>(n, m);
    if (err != 0) abort_with_error(err, kLineSampleArrays);
    err = check_text_input(name);
    if (err != 0) abort_with_error(err, kLineSecondOpen);
    SampleReading reading;
    reading.samples = ahead.samples;
    reading.samples.sample_count = static_cast<std::int32_t>(n);
    reading.too_short = ahead.records < n;
    // The arrays now belong to the run, at the sizes of n records (the odd
    // stamps lie among the first records' room of t).
    const auto count = static_cast<std::size_t>(n);
    const auto room = static_cast<std::size_t>(ahead.room);
    const auto channels = static_cast<std::size_t>(m);
    trim_room(reading.samples.t, count * sizeof(double), room * sizeof(double));
    trim_room(reading.samples.x_re, count * channels * sizeof(float),
              room * channels * sizeof(float));
    trim_room(reading.samples.x_im, count * channels * sizeof(float),
              room * channels * sizeof(float));
    ahead = RecordsAhead{};
    return reading;
}

}  // namespace optcomb
