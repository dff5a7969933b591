// The run's threads: how many a setting gives, and that every task of a job
// runs exactly once, on a thread of the job, whatever the count.
#include "numeric/work_threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace optcomb {
namespace {

struct SettingCase {
    const char* setting;  // nullptr: not set
    int processors;
    int threads;
};

class ThreadSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ThreadSetting, GivesTheCount) {
    const SettingCase& c = GetParam();
    EXPECT_EQ(thread_count_from(c.setting, c.processors), c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ThreadSetting,
    ::testing::Values(SettingCase{nullptr, 8, 8}, SettingCase{nullptr, 40, 16},
                      SettingCase{nullptr, 0, 1}, SettingCase{"1", 8, 1}, SettingCase{"3", 8, 3},
                      SettingCase{"64", 8, 64}, SettingCase{"20", 4, 20},
                      // Not a whole number from 1 to 64: the processors.
                      SettingCase{"0", 8, 8}, SettingCase{"65", 8, 8}, SettingCase{"-2", 8, 8},
                      SettingCase{"", 8, 8}, SettingCase{"4x", 8, 8}, SettingCase{"four", 8, 8},
                      SettingCase{"2.5", 8, 8}, SettingCase{"99999999999999999999", 8, 8}));

struct JobCase {
    std::int64_t tasks;
    int threads;
};

class Job : public ::testing::TestWithParam<JobCase> {};

TEST_P(Job, RunsEveryTaskOnce) {
    const JobCase& c = GetParam();
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.tasks));
    std::atomic<int> outside{0};
    std::vector<std::int64_t> order;
    run_tasks(c.tasks, c.threads, [&](std::int64_t task, int thread) {
        runs[static_cast<std::size_t>(task)].fetch_add(1);
        if (thread < 0 || thread >= c.threads) outside.fetch_add(1);
        if (c.threads == 1) order.push_back(task);
    });
    for (std::int64_t t = 0; t < c.tasks; ++t) EXPECT_EQ(runs[static_cast<std::size_t>(t)], 1) << t;
    EXPECT_EQ(outside, 0);
    // One thread: the tasks in order on the caller's.
    if (c.threads == 1) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(c.tasks));
        for (std::int64_t t = 0; t < c.tasks; ++t) EXPECT_EQ(order[static_cast<std::size_t>(t)], t);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, Job,
                         ::testing::Values(JobCase{0, 1}, JobCase{0, 4}, JobCase{1, 7},
                                           JobCase{5, 1}, JobCase{5, 2}, JobCase{5, 7},
                                           JobCase{1000, 3}, JobCase{1000, 16}));

// A job within a job's task runs on that task's thread, and both end.
TEST(Job, WithinATaskRunsOnItsThread) {
    std::atomic<int> inner{0};
    run_tasks(8, 4, [&](std::int64_t, int thread) {
        run_tasks(10, 4, [&](std::int64_t, int inner_thread) {
            if (inner_thread == 0) inner.fetch_add(1);
        });
        (void)thread;
    });
    EXPECT_EQ(inner, 80);
}

// A process forked after the workers started has none of them: its jobs
// start workers of its own and end.
TEST(JobDeathTest, ForkedProcessRunsJobs) {
    std::atomic<int> done{0};
    run_tasks(64, 4, [&](std::int64_t, int) { done.fetch_add(1); });
    ASSERT_EQ(done, 64);
    EXPECT_EXIT(
        {
            ::alarm(10);
            std::atomic<int> again{0};
            run_tasks(64, 4, [&](std::int64_t, int) { again.fetch_add(1); });
            std::_Exit(again == 64 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace optcomb
