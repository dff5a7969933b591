// The memory the run's arrays may take: the least room that the machine's
// memory, the control group's limit and the resource limits leave beside what
// is in use, less the reserve; the limits and their use read from made-up
// systems.
#include "numeric/memory_budget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace optcomb {
namespace {

namespace fs = std::filesystem;

// Shifting a 64-bit one keeps products such as 24 * GiB in 64-bit arithmetic; in 32 bits they
// would overflow.
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
// A default bound takes no part in the minimum: a row with nothing but such bounds expects
// kNoLimit, with no reserve taken off.
constexpr MemoryBound kFree{};

struct BudgetCase {
    const char* name;
    MemoryLimits limits;
    std::uint64_t budget;
};

// A control group's room less its page-table share.
constexpr std::uint64_t group_room(std::uint64_t room) {
    // The share is taken from the room left after use, not from the limit, and before the reserve
    // comes off; the integer division rounds it down.
    return room - room / kPageTableShare;
}

// Each row gives its bounds in the order machine, control group, address space, data, each as
// limit and use in bytes. In RoomNotLimitDecides, 1 GiB less 900 MiB leaves 124 MiB, which beats
// the untouched 512 MiB. Where use or reserve exceeds what is there, the expected budget is 0,
// since an unsigned difference would wrap to a huge one.
const BudgetCase kBudgetCases[] = {
    {"MachineOnly",
     {{24 * GiB, 3 * MiB}, kFree, kFree, kFree},
     24 * GiB - 3 * MiB - kMemoryReserve},
    {"ControlGroupBelowMachine",
     {{24 * GiB, 3 * MiB}, {2 * GiB, 100 * MiB}, kFree, kFree},
     group_room(2 * GiB - 100 * MiB) - kMemoryReserve},
    {"AddressSpaceLeast",
     {{24 * GiB, 3 * MiB}, {2 * GiB, 0}, {GiB, 10 * MiB}, {3 * GiB, 0}},
     GiB - 10 * MiB - kMemoryReserve},
    {"DataLeast",
     {{24 * GiB, 3 * MiB}, kFree, {8 * GiB, 10 * MiB}, {GiB / 2, MiB}},
     GiB / 2 - MiB - kMemoryReserve},
    // The larger limit leaves the smaller room: the room decides.
    {"RoomNotLimitDecides",
     {{24 * GiB, 3 * MiB}, kFree, {GiB, 900 * MiB}, {GiB / 2, 0}},
     124 * MiB - kMemoryReserve},
    {"UseBeyondTheLimit", {{24 * GiB, 3 * MiB}, {64 * MiB, 80 * MiB}, kFree, kFree}, 0},
    {"ReserveBeyondTheRoom", {{24 * GiB, 3 * MiB}, kFree, {12 * MiB, 10 * MiB}, kFree}, 0},
    {"NothingKnown", {}, kNoLimit},
};

TEST(MemoryBudget, IsTheLeastRoomLessTheReserve) {
    for (const BudgetCase& c : kBudgetCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory_budget(c.limits), c.budget);
    }
}

TEST(MemoryBudget, ProcessMemoryFromItsStatus) {
    const std::string status =
        "Name:\toptcomb\nVmPeak:\t   99999 kB\nVmSize:\t    6100 kB\nVmLck:\t       0 kB\n"
        "VmRSS:\t    2400 kB\nVmData:\t     260 kB\nVmStk:\t     132 kB\n";
    // The status counts in kB of 1024 bytes and the result is in bytes. VmPeak stands before
    // VmSize with a larger number, so taking the wrong line would show.
    const ProcessMemory own = process_memory(status);
    EXPECT_EQ(own.resident, 2400u * 1024);
    EXPECT_EQ(own.address_space, 6100u * 1024);
    EXPECT_EQ(own.data, 260u * 1024);
    const ProcessMemory none = process_memory("");
    EXPECT_EQ(none.resident + none.address_space + none.data, 0u);
}

// A made-up /sys/fs/cgroup below a temporary folder.
class ControlGroupLimit : public ::testing::Test {
   protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the path, so each must start and end without the folder.
        root_ = fs::temp_directory_path() / ("optcomb_cgroup_" + std::to_string(::getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void put(const std::string& path, const std::string& text) {
        // Joined as strings because path starts with a slash: the / operator of fs::path would
        // drop root_ and yield the real system path.
        const fs::path file = root_.string() + path;
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test reads it.
        std::ofstream(file) << text;
    }
    MemoryBound bound(const std::string& proc_cgroup, const std::string& mountinfo) {
        return control_group_memory(proc_cgroup, mountinfo, root_.string());
    }
    std::uint64_t limit(const std::string& proc_cgroup, const std::string& mountinfo) {
        return bound(proc_cgroup, mountinfo).limit;
    }

    fs::path root_;
};

const std::string kUnifiedMount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// The memory controller and the unified hierarchy are mounted side by side here. The memory line
// has the extra field shared:9 before the dash, so the file system type has no fixed column.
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

TEST_F(ControlGroupLimit, GroupAboveIsTighter) {
    // The group itself has no limit, so the 1 GiB must come from its parent.
    put("/sys/fs/cgroup/a/b/memory.max", "max\n");
    put("/sys/fs/cgroup/a/memory.max", "1073741824\n");
    EXPECT_EQ(limit("0::/a/b\n", kUnifiedMount), GiB);
}

TEST_F(ControlGroupLimit, ContainerSeesItsGroupAsTheTop) {
    put("/sys/fs/cgroup/memory.max", "536870912\n");
    EXPECT_EQ(limit("0::/\n", kUnifiedMount), GiB / 2);
}

TEST_F(ControlGroupLimit, VersionOneMemoryController) {
    put("/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "3221225472\n");
    // This number is 2^63 - 4096, which version one shows for a group without a limit. It parses
    // as an ordinary limit and loses to the job's 3 GiB.
    put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    const std::string proc = "9:name=systemd:/\n4:memory:/job\n1:cpu:/\n0::/\n";
    EXPECT_EQ(limit(proc, kHybridMounts), 3 * GiB);
}

// What a group holds counts against its limit, less the file pages that the
// system takes back when it must.
TEST_F(ControlGroupLimit, UseLessFilePagesIsInUse) {
    put("/sys/fs/cgroup/job/memory.max", "1073741824\n");
    put("/sys/fs/cgroup/job/memory.current", "314572800\n");
    put("/sys/fs/cgroup/job/memory.stat",
        "anon 52428800\nfile 262144000\nactive_file 104857600\ninactive_file 157286400\n");
    // 300 MiB held less 100 MiB active and 150 MiB inactive file pages leaves 50 MiB.
    const MemoryBound b = bound("0::/job\n", kUnifiedMount);
    EXPECT_EQ(b.limit, GiB);
    EXPECT_EQ(b.in_use, 50 * MiB);
}

// A group above with a larger limit but less room beside its other members.
TEST_F(ControlGroupLimit, GroupAboveWithLessRoomIsTheBound) {
    put("/sys/fs/cgroup/a/b/memory.max", "1073741824\n");
    put("/sys/fs/cgroup/a/b/memory.current", "0\n");
    put("/sys/fs/cgroup/a/memory.max", "2147483648\n");
    put("/sys/fs/cgroup/a/memory.current", "1610612736\n");
    // The group's own room is 1 GiB, the parent's 2 GiB - 1.5 GiB = 512 MiB. Limit and use must
    // both come from the parent, as a mixed pair would give a wrong room.
    const MemoryBound b = bound("0::/a/b\n", kUnifiedMount);
    EXPECT_EQ(b.limit, 2 * GiB);
    EXPECT_EQ(b.in_use, 3 * GiB / 2);
}

TEST_F(ControlGroupLimit, VersionOneUseAndItsFilePages) {
    put("/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "3221225472\n");
    put("/sys/fs/cgroup/memory/job/memory.usage_in_bytes", "209715200\n");
    // The total_ lines count here: 200 MiB less 50 MiB and 100 MiB leaves 50 MiB. The plain
    // active_file of 1 byte is a decoy that would leave almost the whole 200 MiB in use.
    put("/sys/fs/cgroup/memory/job/memory.stat",
        "cache 0\nactive_file 1\ntotal_cache 157286400\ntotal_active_file 52428800\n"
        "total_inactive_file 104857600\n");
    const std::string proc = "9:name=systemd:/\n4:memory:/job\n1:cpu:/\n0::/\n";
    const MemoryBound b = bound(proc, kHybridMounts);
    EXPECT_EQ(b.limit, 3 * GiB);
    EXPECT_EQ(b.in_use, 50 * MiB);
}

TEST_F(ControlGroupLimit, NoLimitAnywhere) {
    put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    // Version one's huge number is passed on as it stands, not turned into kNoLimit.
    EXPECT_EQ(limit("4:memory:/\n0::/\n", kHybridMounts), 9223372036854771712u);
    EXPECT_EQ(limit("0::/x\n", kUnifiedMount), kNoLimit);  // no files at all
    EXPECT_EQ(limit("", ""), kNoLimit);
}

}  // namespace
}  // namespace optcomb
