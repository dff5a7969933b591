// The memory the run's arrays may take: the least of the machine's memory, the
// control group's limit and the resource limits, read from made-up systems.
#include "numeric/memory_budget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace optcomb {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

struct BudgetCase {
    const char* name;
    MemoryLimits limits;
    std::uint64_t budget;
};

// Each of the first four rows puts the least value in a different field, so a limit that was left
// out of the comparison would show. The last row has default limits and expects kNoLimit, so an
// unknown limit must not count as zero.
const BudgetCase kBudgetCases[] = {
    {"MachineOnly", {24 * GiB, kNoLimit, kNoLimit, kNoLimit}, 24 * GiB},
    {"ControlGroupBelowMachine", {24 * GiB, 2 * GiB, kNoLimit, kNoLimit}, 2 * GiB},
    {"AddressSpaceLeast", {24 * GiB, 2 * GiB, GiB, 3 * GiB}, GiB},
    {"DataLeast", {24 * GiB, kNoLimit, 8 * GiB, GiB / 2}, GiB / 2},
    {"NothingKnown", {}, kNoLimit},
};

TEST(MemoryBudget, IsTheLeastOfTheLimits) {
    for (const BudgetCase& c : kBudgetCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory_budget(c.limits), c.budget);
    }
}

// A made-up /sys/fs/cgroup below a temporary folder.
class ControlGroupLimit : public ::testing::Test {
   protected:
    // The process id keeps test programs running at the same time apart. The folder is removed
    // first because an id can come round again, and limit files left from an earlier run would
    // change the result.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("optcomb_cgroup_" + std::to_string(::getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The path begins with a slash, so it is appended as a string: the path operator / would take
    // it as absolute and drop root_. The stream is a temporary, closed at the end of its
    // statement, so the text is in the file before limit() reads it.
    void put(const std::string& path, const std::string& text) {
        const fs::path file = root_.string() + path;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::uint64_t limit(const std::string& proc_cgroup, const std::string& mountinfo) {
        return control_group_memory_limit(proc_cgroup, mountinfo, root_.string());
    }

    fs::path root_;
};

const std::string kUnifiedMount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// The memory controller has a mount of its own here, beside a cgroup2 mount and a cgroup mount for
// cpu only.
const std::string kHybridMounts =
    "25 1 0:23 / / rw - ext4 /dev/vda rw\n"
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST_F(ControlGroupLimit, UnifiedGroupOfItsOwn) {
    put("/sys/fs/cgroup/user.slice/run-1.scope/memory.max", "2147483648\n");
    put("/sys/fs/cgroup/user.slice/memory.max", "max\n");
    EXPECT_EQ(limit("0::/user.slice/run-1.scope\n", kUnifiedMount), 2 * GiB);
}

// The group's own file says max, so the expected 1073741824 bytes, 2^30, can only come from the
// parent a.
TEST_F(ControlGroupLimit, GroupAboveIsTighter) {
    put("/sys/fs/cgroup/a/b/memory.max", "max\n");
    put("/sys/fs/cgroup/a/memory.max", "1073741824\n");
    EXPECT_EQ(limit("0::/a/b\n", kUnifiedMount), GiB);
}

TEST_F(ControlGroupLimit, ContainerSeesItsGroupAsTheTop) {
    put("/sys/fs/cgroup/memory.max", "536870912\n");
    EXPECT_EQ(limit("0::/\n", kUnifiedMount), GiB / 2);
}

// The job's 3221225472 bytes are 3 * 2^30. The file at the top of the mount holds 2^63 - 4096,
// which is larger and so must not win.
TEST_F(ControlGroupLimit, VersionOneMemoryController) {
    put("/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "3221225472\n");
    put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    const std::string proc = "9:name=systemd:/\n4:memory:/job\n1:cpu:/\n0::/\n";
    EXPECT_EQ(limit(proc, kHybridMounts), 3 * GiB);
}

TEST_F(ControlGroupLimit, NoLimitAnywhere) {
    put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    // A huge number in the file comes back as it stands; kNoLimit is expected only where no limit
    // file or no mount is found.
    EXPECT_EQ(limit("4:memory:/\n0::/\n", kHybridMounts), 9223372036854771712u);
    EXPECT_EQ(limit("0::/x\n", kUnifiedMount), kNoLimit);  // no files at all
    EXPECT_EQ(limit("", ""), kNoLimit);
}

}  // namespace
}  // namespace optcomb
