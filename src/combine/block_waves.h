// The blocks of a capture taken by the run's threads a wave at a time: each
// block's work into a place of its own, then the places gathered in the
// order of the blocks on the caller's thread, so that every value is the one
// that the blocks taken one after the other give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "combine/sample_blocks.h"
#include "numeric/sample_source.h"
#include "numeric/work_threads.h"

namespace optcomb {

// The blocks of span instants of s (the last one shorter): work(block, slot)
// for every block, slot its place among the wave's (0 .. wave - 1), on up to
// `threads` threads; then gather(block, slot) for the wave's blocks in order.
// A block is handed to work whole: its samples in the planes, or decoded into
// the room of the thread that takes it (span instants; a wide capture's
// block is decoded in parts, work then sees the parts in order, ends_block
// telling the last).  With one thread every block is worked and gathered in
// turn.
template <class Work, class Gather>
void blocks_in_waves(const SampleSource& s, std::int64_t span, int threads, std::int64_t wave,
                     Work&& work, Gather&& gather) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = s.channel_count;
    const std::int64_t blocks = (n + span - 1) / span;
    threads = std::max(1, threads);
    wave = std::max<std::int64_t>(wave, 1);
    // The rooms of the threads, where the source decodes its blocks.
    const std::int64_t step =
        s.x_re != nullptr
            ? span
            : std::min(span, s.decode_instants > 0 ? s.decode_instants : decoded_block_instants(m));
    std::vector<std::vector<float>> rooms(s.x_re != nullptr ? 0
                                                            : static_cast<std::size_t>(threads));
    for (std::vector<float>& room : rooms) room.resize(static_cast<std::size_t>(2 * step * m));
    for (std::int64_t wave_first = 0; wave_first < blocks; wave_first += wave) {
        const std::int64_t count = std::min(wave, blocks - wave_first);
        run_tasks(count, threads, [&](std::int64_t task, int thread) {
            const std::int64_t first = (wave_first + task) * span;
            const std::int64_t end = std::min(first + span, n);
            if (s.x_re != nullptr) {
                work(sample_block(s, first, end - first, BlockRoom{}), task, true);
                return;
            }
            std::vector<float>& room = rooms[static_cast<std::size_t>(thread)];
            const BlockRoom r{room.data(), room.data() + step * m, step};
            for (std::int64_t at = first; at < end; at += step) {
                const std::int64_t part = std::min(step, end - at);
                work(sample_block(s, at, part, r), task, at + part == end);
            }
        });
        for (std::int64_t task = 0; task < count; ++task) gather(wave_first + task, task);
        if (s.x_re == nullptr)
            release_instants(s, wave_first * span, std::min((wave_first + count) * span, n));
    }
}

// The threads and the wave for blocks whose places take place_bytes each:
// the work threads that the memory the arrays leave holds with their rooms
// and places, and as many places as keep them busy.
struct WavePlan {
    int threads = 1;
    std::int64_t wave = 1;
};

inline WavePlan plan_waves(const SampleSource& s, std::size_t place_bytes) {
    // Four blocks a thread keep the threads busy while the caller gathers.
    constexpr std::size_t kBlocksPerThread = 4;
    // A decoded capture's thread takes a room to decode into, and the pages
    // of its blocks stay mapped until the wave is gathered: at most twice
    // the room's bytes a block (16 bytes a sample of cf64).
    const std::size_t room_bytes =
        s.x_re != nullptr ? 0
                          : static_cast<std::size_t>(decoded_block_instants(s.channel_count)) * 8 *
                                static_cast<std::size_t>(s.channel_count);
    WavePlan plan;
    plan.threads =
        threads_with_room(room_bytes + kBlocksPerThread * (place_bytes + 2 * room_bytes));
    if (plan.threads == 1) return plan;  // one block at a time, as a plain walk takes them
    plan.wave =
        static_cast<std::int64_t>(kBlocksPerThread * static_cast<std::size_t>(plan.threads));
    return plan;
}

}  // namespace optcomb
