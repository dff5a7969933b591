// The run's worker threads: started the first time more than one thread is
// asked for, kept waiting between jobs, each job's tasks taken one at a time
// by whichever thread is free.  The workers block every signal that ends a
// run, so that the handlers run on the main thread (a fault of a worker's
// own code still reaches its handler there).
#include "numeric/work_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "numeric/zeroed_array.h"

namespace optcomb {

namespace {

constexpr int kMostThreads = 64;
constexpr int kDefaultMost = 16;

int chosen_count = 0;  // set_work_thread_count, 0: none

int default_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return thread_count_from(std::getenv("OPTCOMB_THREADS"), processors);
}

// The pool: the job under way and the workers that take its tasks.
struct Pool {
    std::mutex lock;
    std::condition_variable start;
    std::condition_variable done;
    std::uint64_t generation = 0;
    detail::TaskFunction function = nullptr;
    void* context = nullptr;
    std::int64_t tasks = 0;
    int helpers = 0;  // workers that take part in the job
    // Changed under the lock, read without it too by a thread that waits a
    // moment before it sleeps.
    std::atomic<std::uint64_t> published{0};  // generation, once the job is set
    std::atomic<int> finished{0};
    std::atomic<std::int64_t> next{0};
    int started = 0;  // workers running
    bool busy = false;
};
// In storage of its own and never destroyed: at exit the workers still wait
// on its conditions, and destroying a condition that threads wait on does not
// return; nor is it taken from the heap, which a tight limit may refuse before
// the run can report it.
alignas(Pool) unsigned char pool_storage[sizeof(Pool)];
Pool& pool = *new (pool_storage) Pool;

void take_tasks(detail::TaskFunction function, void* context, std::int64_t tasks, int thread) {
    for (;;) {
        const std::int64_t task = pool.next.fetch_add(1, std::memory_order_relaxed);
        if (task >= tasks) return;
        function(context, task, thread);
    }
}

void* worker(void* argument) {
    const int index = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    std::uint64_t seen = 0;
    for (;;) {
        detail::TaskFunction function;
        void* context;
        std::int64_t tasks;
        spin_until([&] { return pool.published.load(std::memory_order_acquire) != seen; });
        {
            std::unique_lock<std::mutex> hold(pool.lock);
            pool.start.wait(hold, [&] { return pool.generation != seen && index < pool.helpers; });
            seen = pool.generation;
            function = pool.function;
            context = pool.context;
            tasks = pool.tasks;
        }
        take_tasks(function, context, tasks, index + 1);
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.finished.fetch_add(1, std::memory_order_release);
        }
        pool.done.notify_all();
    }
    return nullptr;
}

// A process forked from this one has none of its workers: it starts its own
// (the lock is held across the fork, so that its copy is a free one).
void before_fork() {
    pool.lock.lock();
}
void after_fork_in_parent() {
    pool.lock.unlock();
}
void after_fork_in_child() {
    // Fresh lock and conditions: those of the parent may count waiters that
    // the child does not have.
    new (&pool) Pool;
}

// Starts workers until `want` run (fewer where the system refuses).
void start_workers(int want) {
    static const bool fork_handled =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    (void)fork_handled;
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWorkerStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    while (pool.started < want) {
        pthread_t id;
        void* index = reinterpret_cast<void*>(static_cast<std::intptr_t>(pool.started));
        if (pthread_create(&id, &attributes, worker, index) != 0) break;
        ++pool.started;
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

int thread_count_from(const char* setting, int processors) {
    if (setting != nullptr) {
        char* end = nullptr;
        const long n = std::strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && n >= 1 && n <= kMostThreads)
            return static_cast<int>(n);
    }
    return std::clamp(processors, 1, kDefaultMost);
}

int work_thread_count() {
    static const int count = default_count();
    return chosen_count > 0 ? chosen_count : count;
}

void set_work_thread_count(int threads) {
    chosen_count = std::clamp(threads, 0, kMostThreads);
}

int threads_with_room(std::size_t room_bytes) {
    const int threads = work_thread_count();
    if (threads == 1) return threads;
    if (room_bytes > kThreadRoomMost) return 1;
    const std::uint64_t budget = memory_for_arrays();
    const std::uint64_t created = array_bytes_created();
    const std::uint64_t spare = budget > created ? budget - created : 0;
    const std::uint64_t helpers = spare / (room_bytes + kWorkerStack);
    return static_cast<int>(std::min<std::uint64_t>(threads, helpers + 1));
}

namespace detail {

void run_tasks(std::int64_t tasks, int threads, TaskFunction function, void* context) {
    const int helpers =
        static_cast<int>(std::min<std::int64_t>(std::max(threads, 1) - 1, tasks - 1));
    bool alone = helpers <= 0;
    if (!alone) {
        std::lock_guard<std::mutex> hold(pool.lock);
        // A job within a job's task runs on its own thread.
        alone = pool.busy;
        if (!alone) pool.busy = true;
    }
    if (alone) {
        for (std::int64_t task = 0; task < tasks; ++task) function(context, task, 0);
        return;
    }
    start_workers(helpers);
    int taking;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        taking = std::min(helpers, pool.started);
        pool.function = function;
        pool.context = context;
        pool.tasks = tasks;
        pool.helpers = taking;
        pool.finished.store(0, std::memory_order_relaxed);
        pool.next.store(0, std::memory_order_relaxed);
        ++pool.generation;
        pool.published.store(pool.generation, std::memory_order_release);
    }
    pool.start.notify_all();
    take_tasks(function, context, tasks, 0);
    spin_until([&] { return pool.finished.load(std::memory_order_acquire) == taking; });
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.done.wait(hold, [&] { return pool.finished == taking; });
    pool.helpers = 0;
    pool.busy = false;
}

}  // namespace detail

}  // namespace optcomb
