// Field conversion rules: floating text, short and long integers.
#include "input/field_conversion.h"

#include <cstdint>

#include "input/number_conversion.h"

namespace optcomb {

// The marker is tested first, then the length, so an unmarked empty field takes the 32-bit integer
// path.
double convert_field_double(const char* text, std::size_t length, bool float_marker) {
    if (float_marker) return scan_float_prefix(text, length);
    // Nine decimal digits reach at most 999999999, which fits a signed 32-bit integer.
    if (length <= 9) return static_cast<double>(scan_integer_prefix32(text, length));
    if (length <= 18 || text[0] == '&') return static_cast<double>(scan_integer_prefix64(text, length));
    return scan_float_prefix(text, length);
}

float convert_field_single(const char* text, std::size_t length, bool float_marker) {
    if (float_marker) return static_cast<float>(scan_float_prefix(text, length));
    if (length <= 9) return static_cast<float>(scan_integer_prefix32(text, length));
    // Eighteen decimal digits stay below 2^63; an unmarked 19-character text goes on to the
    // floating conversion unless it starts with "&".
    if (length <= 18 || text[0] == '&') return static_cast<float>(scan_integer_prefix64(text, length));
    return static_cast<float>(scan_float_prefix(text, length));
}

}  // namespace optcomb
