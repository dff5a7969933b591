// The value of a field's text, as the field conversion gives it
// (field_conversion.h), by the quickest conversion that applies: a plain
// number through its PlainNumber (plain_number.h), an exponent form
// ("-6.912375e-05") or a long plain number (a time stamp such as
// "625.0002500000001", long_field_reading.h) by theirs, any other text by
// the field conversion itself.
#pragma once

#include <cstdint>

#include "input/field_conversion.h"
#include "input/input_text_file.h"
#include "input/plain_number.h"

namespace optcomb {

// The quick conversions load the 32 bytes from a field's start and the 17 in
// front of its end; the file's buffer has that room around its text.
static_assert(kInputHeadroom >= 17 + 1 && kInputTailSlack >= 32 + 16);

// Whether the text s[0 .. n) is its own scanned text: at most kFieldLimit
// bytes, each plain (field_characters.h), so that the scanner stores it as it
// stands; then float_marker tells whether it holds a float mark.
bool plain_bytes_text(const char* s, unsigned n, bool& float_marker);

namespace detail {

// The quick value of a text that is an exponent form or a long plain number;
// false for any other.
bool quick_other_double(const char* s, unsigned n, double& value);

}  // namespace detail

// The value of a scanned field's text s[0 .. n) with its float_marker, where
// the text lies in the file's buffer.
inline double field_value_double(const char* s, unsigned n, bool float_marker) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    detail::PlainNumber d;
    if (detail::read_plain_number(s, n, d)) return detail::plain_double(d);
    double value;
    if (detail::quick_other_double(s, n, value)) return value;
#endif
    return convert_field_double(s, n, float_marker);
}

inline float field_value_single(const char* s, unsigned n, bool float_marker) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    detail::PlainNumber d;
    if (detail::read_plain_number(s, n, d)) return detail::plain_single(d);
    double value;
    if (detail::quick_other_double(s, n, value)) return static_cast<float>(value);
#endif
    return convert_field_single(s, n, float_marker);
}

// The value of a text that a reading cut out of a line in the file's buffer
// at its blanks, with no scanner: as field_value_double and
// field_value_single give it where the text is its own scanned text
// (plain_bytes_text), false for any other.
inline bool cut_field_double(const char* s, unsigned n, double& value) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    detail::PlainNumber d;
    if (detail::read_plain_number(s, n, d)) {
        value = detail::plain_double(d);
        return true;
    }
    if (detail::quick_other_double(s, n, value)) return true;
#endif
    bool marker;
    if (!plain_bytes_text(s, n, marker)) return false;
    value = convert_field_double(s, n, marker);
    return true;
}

// The single value of such a text that is no plain number.
inline bool cut_other_field_single(const char* s, unsigned n, float& value) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    double v;
    if (detail::quick_other_double(s, n, v)) {
        value = static_cast<float>(v);
        return true;
    }
#endif
    bool marker;
    if (!plain_bytes_text(s, n, marker)) return false;
    value = convert_field_single(s, n, marker);
    return true;
}

}  // namespace optcomb
