// The numeric field scanner: the fields of a text file read one after the
// other as one stream, by the rules of the field byte table
// (field_characters.h), and converted to double or single values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/field_characters.h"
#include "input/input_text_file.h"

namespace optcomb {

// One scanned field.  text points either into store or into the file's
// buffer, and stays valid until the next read of the file.
struct ScannedField {
    const char* text = nullptr;
    std::size_t length = 0;
    bool float_marker = false;  // a float mark or exponent letter stored outside "&"
    char store[kFieldLimit + 1];
};

// The next field's text and float_marker.
void scan_numeric_field(InputTextFile& file, ScannedField& field);

// The next numeric field of the file: its text as scan_numeric_field gives it,
// converted as the field conversion says (field_conversion.h), by the quick
// conversions where the text lies in the file's buffer (field_value.h).
double read_double_field(InputTextFile& file);
float read_single_field(InputTextFile& file);

// The 2m + 1 fields of a record as those two read them one after the other:
// the time stamp into t, then the real and imaginary part of each channel
// into re[j] and im[j].
void read_record_fields(InputTextFile& file, std::int32_t m, double& t, float* re, float* im);

namespace detail {

// The same by the field conversion alone, never by a quick conversion.
double read_double_field_full(InputTextFile& file);
float read_single_field_full(InputTextFile& file);

}  // namespace detail

}  // namespace optcomb
