// Conversion of numeric text: the floating conversion (correctly rounded, locale
// independent), the integer conversion (decimal, or "&" with a radix letter) and
// the number prefix of the "fc=" option.  Each reads its text only up to the
// first zero byte, never fails and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace optcomb {

// The longest prefix of text that forms a floating-point number, correctly
// rounded to double precision (0 when there is none); strtod in the C locale.
double scan_float_prefix(const char* text, std::size_t length);

// The integer conversion in 32-bit or 64-bit two's-complement arithmetic.
std::int32_t scan_integer_prefix32(const char* text, std::size_t length);
std::int64_t scan_integer_prefix64(const char* text, std::size_t length);

// The number prefix of a text of any length (the value of the "fc=" option).
double parse_number_prefix(std::string_view text);

}  // namespace optcomb
