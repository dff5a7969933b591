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

// Whether an array of rows x cols elements may be created: 0 with its element
// count, 1 when a bound is below 1, or 4 when its size in bytes cannot be
// represented or exceeds what the run may hold beside its other arrays.
template <class T>
int array_fits(std::int64_t rows, std::int64_t cols, std::size_t& count) {
    if (rows < 1 || cols < 1) return kErrIllegalFunctionCall;
    const std::uint64_t limit = SIZE_MAX / sizeof(T);
    if (static_cast<std::uint64_t>(rows) > limit / static_cast<std::uint64_t>(cols))
        return kErrOutOfMemory;
    count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
    const std::uint64_t created = array_bytes_created();
    const std::uint64_t budget = memory_for_arrays();
    if (created > budget || bytes > budget - created) return kErrOutOfMemory;
    return 0;
}

// Creates a zero-filled array of rows x cols elements (bounds 1..rows, 1..cols).
// Returns 0, 1 when a bound is below 1, or 4 when the size in bytes cannot be
// represented, exceeds what the run may hold (memory_for_arrays) beside the run's other arrays,
// or the memory cannot be obtained.
template <class T>
int create_zeroed_array(T** out, std::int64_t rows, std::int64_t cols = 1) {
    *out = nullptr;
    std::size_t count = 0;
    if (int err = array_fits<T>(rows, cols, count)) return err;
    void* block = std::calloc(count, sizeof(T));
    if (block == nullptr) return kErrOutOfMemory;
    array_bytes_created() += count * sizeof(T);
    prefer_huge_pages(block, count * sizeof(T));
    *out = static_cast<T*>(block);
    return 0;
}

// Takes an array of rows x cols elements from the run's memory, with every
// check and failure of its creation, but keeps no memory: for an array whose
// values are made whenever they are needed instead of being stored.
template <class T>
int reserve_array(std::int64_t rows, std::int64_t cols = 1) {
    std::size_t count = 0;
    if (int err = array_fits<T>(rows, cols, count)) return err;
    void* block = std::malloc(count * sizeof(T));  // never touched, so never cleared
    if (block == nullptr) return kErrOutOfMemory;
    std::free(block);
    array_bytes_created() += count * sizeof(T);
    return 0;
}

// Takes an array of rows x cols elements that the run already holds (made in
// address space of its own, see reserve_address_space) into the run's
// memory, with every check and failure of its creation but the allocation.
template <class T>
int adopt_array(std::int64_t rows, std::int64_t cols = 1) {
    std::size_t count = 0;
    if (int err = array_fits<T>(rows, cols, count)) return err;
    array_bytes_created() += count * sizeof(T);
    return 0;
}

// Address space for up to `bytes` bytes of zeros that takes memory only where
// it is written, for an array filled before its length is known; nullptr
// when the system refuses it.
inline void* reserve_address_space(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    prefer_huge_pages(block, bytes);
    return block;
}

inline void release_address_space(void* block, std::size_t bytes) {
    if (block != nullptr) ::munmap(block, bytes);
}

}  // namespace optcomb
