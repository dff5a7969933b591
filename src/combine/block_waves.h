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

// The threads, the blocks of a wave and the places the blocks are worked
// into (plan_waves).
struct WavePlan {
    int threads = 1;
    std::int64_t wave = 1;
    // Two sets of a wave's places where more than one thread works: the
    // threads work the next wave into one while the caller gathers the other.
    std::int64_t places = 1;
};

// The blocks of span instants of s (the last one shorter): work(block, slot)
// for every block, slot its place (0 .. plan.places - 1), on up to
// plan.threads threads, a wave of plan.wave blocks at a time; and
// gather(block, slot) for every block in order, on the caller's thread.  A
// block is handed to work whole: its samples in the planes, or decoded into
// the room of the thread that takes it (span instants; a wide capture's
// block is decoded in parts, work then sees the parts in order, ends_block
// telling the last).  With two sets of places the caller gathers a wave when
// it takes its first block of the next one (or when that wave is done, if
// the other threads took all of it), so that the gathering, a result's
// writing among it, runs beside the work; a wave's blocks always come after
// those gathered beside them, whose samples they never share.  With one
// thread every block is worked and gathered in turn.
template <class Work, class Gather>
void blocks_in_waves(const SampleSource& s, std::int64_t span, const WavePlan& plan, Work&& work,
                     Gather&& gather) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = s.channel_count;
    const std::int64_t blocks = (n + span - 1) / span;
    const int threads = std::max(1, plan.threads);
    const std::int64_t wave = std::max<std::int64_t>(plan.wave, 1);
    const bool two_sets = plan.places >= 2 * wave;
    // The rooms of the threads, where the source decodes its blocks.
    const std::int64_t step =
        s.x_re != nullptr
            ? span
            : std::min(span, s.decode_instants > 0 ? s.decode_instants : decoded_block_instants(m));
    std::vector<std::vector<float>> rooms(s.x_re != nullptr ? 0
                                                            : static_cast<std::size_t>(threads));
    for (std::vector<float>& room : rooms) room.resize(static_cast<std::size_t>(2 * step * m));
    const auto set_of = [&](std::int64_t wave_first) {
        return two_sets && (wave_first / wave) % 2 == 1 ? wave : 0;
    };
    const auto gather_wave = [&](std::int64_t wave_first) {
        const std::int64_t count = std::min(wave, blocks - wave_first);
        const std::int64_t set = set_of(wave_first);
        for (std::int64_t task = 0; task < count; ++task) gather(wave_first + task, set + task);
        if (s.x_re == nullptr)
            release_instants(s, wave_first * span, std::min((wave_first + count) * span, n));
    };
    std::int64_t pending = -1;  // the first block of the wave the caller has yet to gather
    for (std::int64_t wave_first = 0; wave_first < blocks; wave_first += wave) {
        const std::int64_t count = std::min(wave, blocks - wave_first);
        const std::int64_t set = set_of(wave_first);
        run_tasks(count, threads, [&](std::int64_t task, int thread) {
            if (thread == 0 && pending >= 0) {
                gather_wave(pending);
                pending = -1;
            }
            const std::int64_t first = (wave_first + task) * span;
            const std::int64_t end = std::min(first + span, n);
            if (s.x_re != nullptr) {
                work(sample_block(s, first, end - first, BlockRoom{}), set + task, true);
                return;
            }
            std::vector<float>& room = rooms[static_cast<std::size_t>(thread)];
            const BlockRoom r{room.data(), room.data() + step * m, step};
            for (std::int64_t at = first; at < end; at += step) {
                const std::int64_t part = std::min(step, end - at);
                work(sample_block(s, at, part, r), set + task, at + part == end);
            }
        });
        if (pending >= 0) gather_wave(pending);
        if (two_sets) {
            pending = wave_first;
        } else {
            gather_wave(wave_first);
        }
    }
    if (pending >= 0) gather_wave(pending);
}

// The plan for blocks of span instants whose places take place_bytes each:
// the work threads that the memory the arrays leave holds with their rooms
// and places, and as many blocks a wave as keep them busy (never more than
// the capture has).
inline WavePlan plan_waves(const SampleSource& s, std::int64_t span, std::size_t place_bytes) {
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
        threads_with_room(room_bytes + kBlocksPerThread * (2 * place_bytes + 2 * room_bytes));
    if (plan.threads == 1) return plan;  // one block at a time, as a plain walk takes them
    const std::int64_t blocks = std::max<std::int64_t>(1, (s.sample_count + span - 1) / span);
    plan.wave = std::min(blocks, static_cast<std::int64_t>(kBlocksPerThread *
                                                           static_cast<std::size_t>(plan.threads)));
    plan.places = 2 * plan.wave;
    return plan;
}

}  // namespace optcomb
