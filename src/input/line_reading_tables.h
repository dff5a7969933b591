// The tables and forms of the quickest reading, of a plain line as one record
// (line_reading.inc): scales by a field's kind, the masks that gather its
// digits, and the bits of 64 characters by kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/field_characters.h"
#include "input/long_field_reading.h"
#include "input/quick_field_reading.h"
#include "input/stamp_steps.h"

namespace optcomb::detail {

#if defined(OPTCOMB_PLAIN_FIELDS)

// A plain line is made of digits, minus signs, points, blanks and its LF;
// any other byte makes it no plain line, and the slower readings decide.
static_assert(quick_forms_hold(),
              "the line reading knows blanks, points, minus signs, digits and the LF");

// A field's kind as one index: 32 for a leading minus, plus the number of
// digits after its point, or plus 31 without a point.
inline constexpr unsigned kNoPoint = 31;

// For each kind: the tenth that turns the field's integer into its value,
// the zero added to the product (+0 for an integer, so that "-0" reads +0;
// -0 with a point, which leaves "-0.0" alone), and the divisor of the
// correctly rounded quotient.
struct alignas(16) FieldScale {
    double tenth;
    double zero_sign;
};

// With those, in one table (one base address for all): 16 zero bytes, then
// 32 of all ones; the 16 bytes from ramp + k take the last k bytes (k below
// 16), or all of them (k = kNoPoint).
struct alignas(64) LineTables {
    unsigned char ramp[64];
    FieldScale scale[64];
    double divisor[64];
};

inline constexpr LineTables kLineTables = [] {
    LineTables tables{};
    for (unsigned k = 16; k < 48; ++k) tables.ramp[k] = 0xFF;
    for (unsigned negative = 0; negative < 2; ++negative) {
        for (unsigned k = 0; k < 16; ++k) {
            tables.scale[32 * negative + k] = {kSignedTenth[negative][k], -0.0};
            tables.divisor[32 * negative + k] = kSignedPowerOfTen[negative][k];
        }
        tables.scale[32 * negative + kNoPoint] = {kSignedTenth[negative][0], 0.0};
        tables.divisor[32 * negative + kNoPoint] = kSignedPowerOfTen[negative][0];
    }
    return tables;
}();

// For the wide instructions: the shuffle of the 16 bytes that end at a
// field's end to its digits, right-aligned (the same bytes that the ramps
// of kLineTables select), by the field's kind without its sign (digits
// after the point, or kNoPoint) and its number of digits: the last k bytes as
// they are, the ones before the point one place further to the front, zeros
// in front of the digits.
struct alignas(64) LineShuffles {
    unsigned char of[32][16][16];
};

inline constexpr LineShuffles kLineShuffles = [] {
    LineShuffles table{};
    for (unsigned scale = 0; scale < 32; ++scale) {
        for (unsigned count = 0; count < 16; ++count) {
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned r = 15 - i;  // the place from the right
                unsigned char from = 0x80;  // a zero
                if (r < count) {
                    from = static_cast<unsigned char>(r < scale || scale == kNoPoint ? 15 - r
                                                                                     : 14 - r);
                }
                table.of[scale][count][i] = from;
            }
        }
    }
    return table;
}();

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
};

#if defined(OPTCOMB_PLAIN_FIELDS)
inline double line_stamp_value(const LineStamp& s) {
    if (!s.as_digits) return s.value;
    return static_cast<double>(static_cast<std::int64_t>(s.w)) / kLineTables.divisor[s.kind] +
           kLineTables.scale[s.kind].zero_sign;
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
