// Creation of the run's arrays: each is made once, filled with zeros and never
// resized.  A failure is returned as the run's error number, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace optcomb {

inline constexpr int kErrIllegalFunctionCall = 1;
inline constexpr int kErrOutOfMemory = 4;

// Creates a zero-filled array of rows x cols elements (bounds 1..rows, 1..cols).
// Returns 0, 1 when a bound is below 1, or 4 when the size in bytes cannot be
// represented or the memory cannot be obtained.
template <class T>
int create_zeroed_array(T** out, std::int64_t rows, std::int64_t cols = 1) {
    *out = nullptr;
    if (rows < 1 || cols < 1) return kErrIllegalFunctionCall;
    const std::uint64_t limit = SIZE_MAX / sizeof(T);
    if (static_cast<std::uint64_t>(rows) > limit / static_cast<std::uint64_t>(cols))
        return kErrOutOfMemory;
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    void* block = std::calloc(count, sizeof(T));
    if (block == nullptr) return kErrOutOfMemory;
    *out = static_cast<T*>(block);
    return 0;
}

}  // namespace optcomb
