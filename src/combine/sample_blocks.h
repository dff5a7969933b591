// The blocks of instants that the statistics and the combining take from a
// source of samples, in the order of the instants.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "numeric/sample_source.h"

namespace optcomb {

// Instants of one decoded block: 4096 (a block of the long sums), or fewer
// for a capture so wide that the block's room would pass 4 MiB.
inline std::int64_t decoded_block_instants(std::int64_t m) {
    constexpr std::int64_t kRoomBytes = std::int64_t{4} << 20;
    return std::clamp<std::int64_t>(kRoomBytes / (8 * m), 1, 4096);
}

// Visits the instants of the source in order, in blocks that never cross a
// multiple of span (a block of the long sums, or N for all at once):
// visit(block, ends_span).  Where the source holds its planes whole each
// span is one block of those planes; else the blocks are decoded into room
// of the walk's own.
template <class Visit>
void for_each_block(const SampleSource& s, std::int64_t span, Visit&& visit) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = s.channel_count;
    if (s.x_re != nullptr) {
        for (std::int64_t first = 0; first < n; first += span)
            visit(sample_block(s, first, std::min(span, n - first), BlockRoom{}), true);
        return;
    }
    const std::int64_t step =
        std::min(span, s.decode_instants > 0 ? s.decode_instants : decoded_block_instants(m));
    std::vector<float> store(static_cast<std::size_t>(2 * step * m));
    const BlockRoom room{store.data(), store.data() + step * m, step};
    for (std::int64_t first = 0; first < n; first += span) {
        const std::int64_t end = std::min(first + span, n);
        for (std::int64_t at = first; at < end; at += step) {
            const std::int64_t count = std::min(step, end - at);
            visit(sample_block(s, at, count, room), at + count == end);
            release_instants(s, at, at + count);
        }
    }
}

}  // namespace optcomb
