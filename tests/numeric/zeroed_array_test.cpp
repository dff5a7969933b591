// Creating the run's arrays, and taking an array's room without keeping it:
// both fail alike and both count against the run's memory.
#include "numeric/zeroed_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace optcomb {
namespace {

struct SizeCase {
    const char* name;
    std::int64_t rows;
    std::int64_t cols;
    int error;
};

// The last two rows fail for different reasons: (2^62 - 1) * 4 elements exceed a signed 64-bit
// count, while 2^40 * 2^10 floats make 2^52 bytes, a size that can be represented but not granted.
const SizeCase kSizeCases[] = {
    {"Ordinary", 1000, 4, 0},
    {"NoRows", 0, 4, kErrIllegalFunctionCall},
    {"NoColumns", 10, 0, kErrIllegalFunctionCall},
    {"SizeNotRepresentable", INT64_MAX / 2, 4, kErrOutOfMemory},
    {"BeyondTheBudget", std::int64_t{1} << 40, 1 << 10, kErrOutOfMemory},
};

TEST(RunArrays, ReservingFailsExactlyAsCreating) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.name);
        float* block = nullptr;
        // The count runs on across cases, so only differences from this value are compared.
        const std::uint64_t before = array_bytes_created();
        EXPECT_EQ(create_zeroed_array(&block, c.rows, c.cols), c.error);
        const std::uint64_t created = array_bytes_created() - before;
        EXPECT_EQ(reserve_array<float>(c.rows, c.cols), c.error);
        // Reserving must add as much as creating did: 16000 bytes each for the 1000 by 4 case,
        // 32000 together, and nothing for a case that fails.
        EXPECT_EQ(array_bytes_created() - before, 2 * created);
        if (c.error == 0) {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(created, static_cast<std::uint64_t>(c.rows * c.cols) * sizeof(float));
            EXPECT_EQ(block[c.rows * c.cols - 1], 0.0f);
        } else {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(created, 0u);
        }
        // Only creating hands over a block to free; after a failure the pointer is null, which
        // free accepts.
        std::free(block);
    }
}

}  // namespace
}  // namespace optcomb
