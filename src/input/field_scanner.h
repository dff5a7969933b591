// The numeric field scanner: the fields of a text file read one after the
// other as one stream, by the rules of the field byte table
// (field_characters.h), and converted to double or single values.
#pragma once

#include <cstddef>

#include "input/input_text_file.h"

namespace optcomb {

// The field length limit: a longer run is cut after this many characters.
inline constexpr std::size_t kFieldLimit = 67;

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

// The next numeric field of the file, by the quick readings where they apply
// (quick_field_reading.h) and by the scanner otherwise.
double read_double_field(InputTextFile& file);
float read_single_field(InputTextFile& file);

namespace detail {

// The next field by the scanner with every rule, then the conversion.
double read_double_field_full(InputTextFile& file);
float read_single_field_full(InputTextFile& file);

}  // namespace detail

}  // namespace optcomb
