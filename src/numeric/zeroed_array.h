// Creation of the run's arrays: each is made once, filled with zeros and never
// resized.  A failure is returned as the run's error number, never thrown.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exit/error_numbers.h"
#include "numeric/memory_budget.h"

namespace optcomb {

// The bytes of every array created so far in this run.
inline std::uint64_t& array_bytes_created() {
    static std::uint64_t total = 0;
    return total;
}

// Large arrays are filled sample by sample from start to end: asking the
// system for huge pages where the block allows them saves most of the page
// faults of that first pass.  (A request that is refused changes nothing.)
inline void prefer_huge_pages(void* block, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 4 * kHuge) return;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Creates a zero-filled array of rows x cols elements (bounds 1..rows, 1..cols).
// Returns 0, 1 when a bound is below 1, or 4 when the size in bytes cannot be
// represented, exceeds what the run may hold (memory_for_arrays) beside the run's other arrays,
// or the memory cannot be obtained.
template <class T>
int create_zeroed_array(T** out, std::int64_t rows, std::int64_t cols = 1) {
    *out = nullptr;
    if (rows < 1 || cols < 1) return kErrIllegalFunctionCall;
    const std::uint64_t limit = SIZE_MAX / sizeof(T);
    if (static_cast<std::uint64_t>(rows) > limit / static_cast<std::uint64_t>(cols))
        return kErrOutOfMemory;
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
    std::uint64_t& created = array_bytes_created();
    const std::uint64_t budget = memory_for_arrays();
    if (created > budget || bytes > budget - created) return kErrOutOfMemory;
    void* block = std::calloc(count, sizeof(T));
    if (block == nullptr) return kErrOutOfMemory;
    created += bytes;
    prefer_huge_pages(block, static_cast<std::size_t>(bytes));
    *out = static_cast<T*>(block);
    return 0;
}

}  // namespace optcomb
