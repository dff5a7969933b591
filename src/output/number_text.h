// The text of numbers: "%.7g" of a widened single, "%.16g" of a double, and
// integers, each with one leading blank unless the text begins with "-".
#pragma once

#include <cstddef>
#include <cstdint>

namespace optcomb {

// Room for every text below, including the leading blank (at most 23
// characters), and for the scratch bytes the formatters may write behind it
// (whole 8-byte words; they never write beyond out[26]).
inline constexpr std::size_t kNumberTextMax = 32;

// Each writes the text into out (at least kNumberTextMax bytes; bytes behind
// the text may be overwritten; not NUL-terminated) and returns its length.
std::size_t format_single(float value, char* out);
std::size_t format_double(double value, char* out);
std::size_t format_int(std::int64_t value, char* out);

// One line of the result file: the time stamp, a blank, the real part, a
// blank, the imaginary part and CR LF.  Writes at most kResultLineMax bytes
// into out (scratch bytes behind the line included) and returns the line's length.
inline constexpr std::size_t kResultLineMax = 3 * kNumberTextMax + 4;
std::size_t format_result_line(double t, float re, float im, char* out);

}  // namespace optcomb
