// How many bytes the run's arrays may take together: the least of what the
// machine, the process's control group and its resource limits allow.  Pages
// are only taken when touched, so the system hands out far more than that; a
// run that then touched them would be killed instead of reporting that memory
// ran out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace optcomb {

inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

struct MemoryLimits {
    std::uint64_t ram_and_swap = kNoLimit;   // the machine's memory and swap
    std::uint64_t control_group = kNoLimit;  // the control group's memory limit
    std::uint64_t address_space = kNoLimit;  // RLIMIT_AS
    std::uint64_t data = kNoLimit;           // RLIMIT_DATA
};

// The least of the limits.
std::uint64_t memory_budget(const MemoryLimits& limits);

// The memory limit of the process's control group: the least "memory.max"
// (cgroup v2) or "memory.limit_in_bytes" (cgroup v1) of its group and the
// groups above it.  proc_cgroup and mountinfo are the texts of
// /proc/self/cgroup and /proc/self/mountinfo; root is put in front of every
// path read (empty for the real system).  kNoLimit when no limit is set.
std::uint64_t control_group_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo,
                                         const std::string& root);

// The limits of this process, read from the system.
MemoryLimits read_memory_limits();

// memory_budget of read_memory_limits, read once per run.
std::uint64_t memory_for_arrays();

}  // namespace optcomb
