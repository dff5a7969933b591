// The text of numbers: "%.{P}g" of a double for any precision P of 1 to 17
// significant digits, with one leading blank unless the text begins with "-";
// "%.7g" of a widened single and "%.16g" of a double, the two that a run
// writes, by layouts of their own; and integers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace optcomb {

// Room for every text below, including the leading blank (at most 24
// characters, for 17 digits), and for the scratch bytes the formatters may
// write behind it (whole 8-byte words; they never write beyond out[26]).
inline constexpr std::size_t kNumberTextMax = 32;

// The precisions that format_number takes.
inline constexpr int kMinPrecision = 1;
inline constexpr int kMaxPrecision = 17;

// Each writes the text into out (at least kNumberTextMax bytes; bytes behind
// the text may be overwritten; not NUL-terminated) and returns its length.
//
// format_number: "%.{precision}g" of the value, kMinPrecision <= precision
// <= kMaxPrecision, with the leading blank: by the layouts of 7 and of 16
// digits for those two precisions, by a general layout for the others.
std::size_t format_number(double value, int precision, char* out);
// The same by the C library's conversion: the definition that every other
// formatter here gives byte for byte, and the path of the values whose
// rounding the quicker ones cannot decide.
std::size_t format_number_reference(double value, int precision, char* out);
// format_number(value, 7) of the widened single, and format_number(value, 16).
std::size_t format_single(float value, char* out);
std::size_t format_double(double value, char* out);
// The digits of an integer behind a blank or "-".
std::size_t format_int(std::int64_t value, char* out);

// The significant digits of the numbers of a result-file line: those of the
// time stamp and those of the real and imaginary part, each kMinPrecision ..
// kMaxPrecision.  The default is what a run writes ("%.16g", "%.7g"), by the
// quickest layouts; other digits take format_number for each number.
struct LineDigits {
    int stamp = 16;
    int part = 7;
    bool operator==(const LineDigits&) const = default;
};

// One line of the result file: the time stamp, a blank, the real part, a
// blank, the imaginary part and CR LF.  Writes at most kResultLineMax bytes
// into out (scratch bytes behind the line included) and returns the line's length.
inline constexpr std::size_t kResultLineMax = 3 * kNumberTextMax + 4;
std::size_t format_result_line(double t, float re, float im, char* out);
std::size_t format_result_line(double t, float re, float im, char* out, LineDigits digits);

}  // namespace optcomb
