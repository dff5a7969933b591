// How many bytes the run's arrays may take together: for each bound on the
// process's memory (the machine, its control group, its resource limits), the
// limit less what is in use when the run starts, less a reserve for what the
// run holds beside its arrays; the least of these.  Pages are only taken when
// touched, so the system hands out far more than that; a run that then touched
// them would be killed instead of reporting that memory ran out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace optcomb {

inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

// What the run holds beside its arrays once the budget is taken: the two
// read buffers of a pass (2 MiB) or the result file's buffer (1 MiB), the
// stages' working rows, the stack as it grows, the allocator's own keeping
// and the pages cut off where the arrays end.
inline constexpr std::uint64_t kMemoryReserve = std::uint64_t{4} << 20;

// A control group's memory also holds the page tables of the arrays' pages:
// 8 bytes for every page of 4 KiB, so this share of its room is kept free too.
inline constexpr std::uint64_t kPageTableShare = 256;

// One bound: its limit, and how much of it is in use already.
struct MemoryBound {
    std::uint64_t limit = kNoLimit;
    std::uint64_t in_use = 0;
};

struct MemoryLimits {
    MemoryBound ram_and_swap;   // the machine's memory and swap; the process's resident memory
    MemoryBound control_group;  // the tightest group's limit; its memory that cannot be reclaimed
    MemoryBound address_space;  // RLIMIT_AS; the process's address space
    MemoryBound data;           // RLIMIT_DATA; the process's data segment and private mappings
};

// The least room that the bounds leave for the arrays (kNoLimit when nothing
// bounds them).
std::uint64_t memory_budget(const MemoryLimits& limits);

// The memory bound of the process's control group: among its group and the
// groups above it, the one whose "memory.max" (cgroup v2) or
// "memory.limit_in_bytes" (cgroup v1) leaves the least room beside what the
// group holds and cannot give back ("memory.current" or
// "memory.usage_in_bytes" less its file pages in "memory.stat", which the
// system reclaims when it must).  proc_cgroup and mountinfo are the texts of
// /proc/self/cgroup and /proc/self/mountinfo; root is put in front of every
// path read (empty for the real system).  No limit when none is set.
MemoryBound control_group_memory(std::string_view proc_cgroup, std::string_view mountinfo,
                                 const std::string& root);

// The process's own use from the text of /proc/self/status: its resident,
// virtual and data memory (VmRSS, VmSize, VmData) in bytes.
struct ProcessMemory {
    std::uint64_t resident = 0;
    std::uint64_t address_space = 0;
    std::uint64_t data = 0;
};
ProcessMemory process_memory(std::string_view status);

// The limits of this process and their use, read from the system.
MemoryLimits read_memory_limits();

// memory_budget of read_memory_limits, read once per run: at its first call,
// which the driver makes before the run holds any buffer.
std::uint64_t memory_for_arrays();

}  // namespace optcomb
