// The value of a scanned field: which conversion its text goes through, and
// the final rounding to the target precision.
#pragma once

#include <cstddef>

namespace optcomb {

// text holds length bytes (at most 67; may contain zero bytes, at which the
// conversions stop).  float_marker: a ".", "e" or "E" was stored outside "&".
double convert_field_double(const char* text, std::size_t length, bool float_marker);
float convert_field_single(const char* text, std::size_t length, bool float_marker);

}  // namespace optcomb
