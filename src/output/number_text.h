// The text of numbers: "%.7g" of a widened single, "%.16g" of a double, and
// integers, each with one leading blank unless the text begins with "-".
#pragma once

#include <cstddef>
#include <cstdint>

namespace optcomb {

// Large enough for every text below, including the leading blank.
inline constexpr std::size_t kNumberTextMax = 32;

// Each writes the text into out (at least kNumberTextMax bytes, not
// NUL-terminated) and returns its length.
std::size_t format_single(float value, char* out);
std::size_t format_double(double value, char* out);
std::size_t format_int(std::int64_t value, char* out);

}  // namespace optcomb
