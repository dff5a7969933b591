// The records read ahead by the first pass: their address space, their
// reading bounded by the lines begun, and their taking over by the second.
#include "input/records_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "input/record_loop.h"
#include "input/record_reading.h"
#include "input/stamp_steps.h"
#include "numeric/memory_budget.h"
#include "numeric/sample_set.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

namespace {

// The room of reserve_records_ahead; 0 when there is none.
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

// Gives the pages of an array's room behind its first `used` bytes back to
// the system, so that the run holds no more address space than its arrays.
void trim_room(void* block, std::size_t used, std::size_t reserved) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t keep = (used + page - 1) / page * page;
    if (keep < reserved) release_address_space(static_cast<char*>(block) + keep, reserved - keep);
}

}  // namespace

bool reserve_records_ahead(RecordsAhead& ahead, int fd, std::size_t first_line_bytes,
                           std::int64_t m) {
    ahead = RecordsAhead{};
    const std::int64_t room = room_ahead(fd, first_line_bytes, m);
    if (room == 0) return false;
    const auto count = static_cast<std::size_t>(room);
    const auto planes = count * static_cast<std::size_t>(m);
    ahead.room = room;
    ahead.samples.sample_count = static_cast<std::int32_t>(room);
    ahead.samples.channel_count = static_cast<std::int32_t>(m);
    ahead.samples.stamp_store = static_cast<double*>(reserve_address_space(count * sizeof(double)));
    ahead.samples.x_re = static_cast<float*>(reserve_address_space(planes * sizeof(float)));
    ahead.samples.x_im = static_cast<float*>(reserve_address_space(planes * sizeof(float)));
    if (ahead.samples.stamp_store != nullptr && ahead.samples.x_re != nullptr &&
        ahead.samples.x_im != nullptr) {
        prepare_stamp_steps(ahead.samples, room);
        return true;
    }
    release_records_ahead(ahead);
    return false;
}

// The bound grows as the records bring in chunks; the loops stop short of
// their bound only at the end of the input.
void read_records_ahead(InputTextFile& file, const LineTally& tally, double fc,
                        RecordsAhead& ahead) {
    const auto room = static_cast<std::int32_t>(ahead.room);
    const std::int32_t m = ahead.samples.channel_count;
    detail::RecordLoop loop;
    ahead.ended = false;
    for (;;) {
        const auto bound = static_cast<std::int32_t>(std::min<std::int64_t>(room, tally.lines));
        continue_records(file, bound, m, fc, ahead.samples, loop);
        if (loop.i < bound) {
            ahead.ended = true;
            break;
        }
        if (loop.i == room) break;
        if (tally.lines > loop.i) continue;
        // Where the chunk is read to its end, the next one (which this brings
        // in) may begin more lines.
        if (at_end_of_input(file)) {
            ahead.ended = true;
            break;
        }
        if (tally.lines == loop.i) break;
    }
    ahead.records = finish_records(m, fc, ahead.samples, loop);
}

bool records_ahead_serve(const RecordsAhead& ahead, std::int64_t n, std::int64_t m) {
    // Records stopped by the room or by the lines begun may fall short of
    // the n needed.
    return ahead.samples.stamp_store != nullptr && ahead.samples.channel_count == m &&
           (ahead.records >= n || ahead.ended);
}

SampleSet take_records_ahead(RecordsAhead& ahead, std::int64_t n) {
    SampleSet samples = ahead.samples;
    samples.sample_count = static_cast<std::int32_t>(n);
    // The arrays now belong to the run, at the sizes of n records (the odd
    // stamps lie among the first records' room of the store).
    const auto count = static_cast<std::size_t>(n);
    const auto room = static_cast<std::size_t>(ahead.room);
    const auto channels = static_cast<std::size_t>(samples.channel_count);
    trim_room(samples.stamp_store, count * sizeof(double), room * sizeof(double));
    trim_room(samples.x_re, count * channels * sizeof(float), room * channels * sizeof(float));
    trim_room(samples.x_im, count * channels * sizeof(float), room * channels * sizeof(float));
    ahead = RecordsAhead{};
    return samples;
}

void release_records_ahead(RecordsAhead& ahead) {
    const auto count = static_cast<std::size_t>(ahead.room);
    const auto planes = count * static_cast<std::size_t>(ahead.samples.channel_count);
    release_address_space(ahead.samples.stamp_store, count * sizeof(double));
    release_address_space(ahead.samples.x_re, planes * sizeof(float));
    release_address_space(ahead.samples.x_im, planes * sizeof(float));
    ahead = RecordsAhead{};
}

}  // namespace optcomb
