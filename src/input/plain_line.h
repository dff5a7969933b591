// The forms of the quickest reading, of a plain line as one record
// (plain_line_reading.h): the bits of 64 characters by kind, a field located
// in them, the longest line it reads, and the time stamp as it leaves it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/field_characters.h"
#include "input/long_field_reading.h"
#include "input/plain_number.h"
#include "input/stamp_steps.h"

namespace optcomb::detail {

#if defined(OPTCOMB_PLAIN_FIELDS)

// A plain line is made of digits, minus signs, points, blanks and its LF;
// any other byte makes it no plain line, and the slower readings decide.
static_assert(quick_forms_hold(),
              "the line reading knows blanks, points, minus signs, digits and the LF");

// Each byte of 64 characters as one bit of its kind; `other` holds the bytes
// that are none of a blank, point, minus or digit (the LF among them).
struct LineBytes {
    std::uint64_t blank;
    std::uint64_t point;
    std::uint64_t minus;
    std::uint64_t other;
};

// The longest line read as one record by the quick line reading.
inline constexpr unsigned kPlainLineCharacters = 1024;

// A plain field of a line whose form has been checked: where its digits end,
// how many there are, and its kind.
struct LineField {
    unsigned end;
    unsigned count;
    unsigned kind;
};

#endif

// A line's time stamp as its reading leaves it: a field of up to 15
// characters as the integer w of its digits and its kind (the value made by
// line_stamp_value only where it is needed), a longer one as its value.
struct LineStamp {
    std::uint64_t w = 0;
    unsigned kind = 0;
    bool as_digits = false;
    double value = 0.0;
    // A longer one until its value is made: its end and the bit of its point.
    unsigned long_end = 0;
    std::uint64_t long_point = 0;
};

#if defined(OPTCOMB_PLAIN_FIELDS)
inline double line_stamp_value(const LineStamp& s) {
    if (!s.as_digits) return s.value;
    return plain_double(PlainNumber{s.w, s.kind});
}

// The digits of a stamp that is taken by them (see stamp_steps.h): true for a
// non-negative stamp of up to 15 characters.
inline bool line_stamp_digits(const LineStamp& s, StampDigits& d) {
    d.w = s.w;
    d.k = s.kind == kNoPoint ? 0 : s.kind;
    return s.as_digits && s.kind < 32;
}
#else
inline double line_stamp_value(const LineStamp& s) {
    return s.value;
}
inline bool line_stamp_digits(const LineStamp&, StampDigits&) {
    return false;
}
#endif

}  // namespace optcomb::detail
