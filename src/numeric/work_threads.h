// The threads that share a run's work.  Work is cut into tasks whose every
// outcome depends on the task's number alone (each writes places of its own,
// and whoever gathers them does so in task order), so the run's bytes are the
// same for any number of threads; with one thread every task runs on the
// caller's thread, in order: the plain path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace optcomb {

// The threads a run may use: OPTCOMB_THREADS where it is set to a whole
// number from 1 to 64, else the processors the process may run on, at most
// 16.  Read once.
int work_thread_count();

// The count for the setting of OPTCOMB_THREADS (nullptr: not set) and the
// processors the process may run on.
int thread_count_from(const char* setting, int processors);

// Sets the count for the rest of the run (tests; 0 takes the default again).
void set_work_thread_count(int threads);

// The most a thread beyond the caller's may take for a room of its own.
inline constexpr std::size_t kThreadRoomMost = std::size_t{8} << 20;

// A worker's stack: the tasks keep large rooms on the heap.
inline constexpr std::size_t kWorkerStack = std::size_t{1} << 20;

// The threads that tasks needing room_bytes each of their own may use: the
// work thread count, fewer where the memory that the run's arrays leave
// (memory_for_arrays less the arrays created so far) does not hold the rooms
// and the stacks (kWorkerStack) of that many, and one alone for a room beyond
// kThreadRoomMost.  The caller's own thread counts as the run's and takes no
// share, so a run is never refused memory for its threads: it only takes
// fewer of them.
int threads_with_room(std::size_t room_bytes);

// How long a thread looks for what it waits for before it sleeps: a run of
// short steps (those of an inversion, the blocks of a result) then passes
// between threads without a sleep and a wake-up each.
inline constexpr int kSpins = 2000;

// Looks at done() up to kSpins times, pausing between looks; returns whether
// it held.
template <class Done>
bool spin_until(Done&& done) {
    for (int spin = 0; spin < kSpins; ++spin) {
        if (done()) return true;
#if defined(__SSE2__)
        _mm_pause();
#endif
    }
    return done();
}

namespace detail {
using TaskFunction = void (*)(void* context, std::int64_t task, int thread);
void run_tasks(std::int64_t tasks, int threads, TaskFunction function, void* context);
}  // namespace detail

// Runs body(task, thread) for every task in [0, tasks) on up to `threads`
// threads (thread = 0 for the caller's, 1 .. threads - 1 for the others; a
// thread runs one task at a time); returns when every task has ended.  With
// one thread the tasks run in order on the caller's thread.
template <class Body>
void run_tasks(std::int64_t tasks, int threads, Body&& body) {
    auto* context = &body;
    detail::run_tasks(
        tasks, threads,
        [](void* c, std::int64_t task, int thread) {
            (*static_cast<decltype(context)>(c))(task, thread);
        },
        context);
}

}  // namespace optcomb
