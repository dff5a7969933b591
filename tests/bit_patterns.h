// Bit patterns of floating-point values, for tests that compare results
// exactly (signs of zeros and NaNs included).
#pragma once

#include <bit>
#include <cstdint>

namespace optcomb::testing {

inline std::uint32_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}
inline std::uint64_t bits_of(double v) {
    return std::bit_cast<std::uint64_t>(v);
}
inline float float_from_bits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}
inline double double_from_bits(std::uint64_t b) {
    return std::bit_cast<double>(b);
}

}  // namespace optcomb::testing
