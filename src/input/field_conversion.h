// The value of a scanned field: which conversion its text goes through, and
// the final rounding to the target precision.
#pragma once

#include <cstddef>

#include "input/number_conversion.h"

namespace optcomb {

// text holds length bytes (at most 67; may contain zero bytes, at which the
// conversions stop).  float_marker: a ".", "e" or "E" was stored outside "&".
// An integer result is rounded once, straight to the target precision; a
// floating result is double precision and, for single, rounded again.
inline double convert_field_double(const char* text, std::size_t length, bool float_marker) {
    if (float_marker) return scan_float_prefix(text, length);
    if (length <= 9) return static_cast<double>(scan_integer_prefix32(text, length));
    if (length <= 18 || text[0] == '&')
        return static_cast<double>(scan_integer_prefix64(text, length));
    return scan_float_prefix(text, length);
}

inline float convert_field_single(const char* text, std::size_t length, bool float_marker) {
    if (float_marker) return static_cast<float>(scan_float_prefix(text, length));
    if (length <= 9) return static_cast<float>(scan_integer_prefix32(text, length));
    if (length <= 18 || text[0] == '&')
        return static_cast<float>(scan_integer_prefix64(text, length));
    return static_cast<float>(scan_float_prefix(text, length));
}

}  // namespace optcomb
