// The quick reading of a long plain field: 16 to 32 characters, an optional
// leading minus, digits and one point, at most 19 digits in all, as the
// time stamps of long captures are written ("625.0002500000001").
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "input/decimal_fast_path.h"
#include "input/plain_number.h"

namespace optcomb::detail {

#if defined(OPTCOMB_PLAIN_FIELDS)

inline constexpr std::uint64_t kPowerOfTenInteger[17] = {1ull,
                                                         10ull,
                                                         100ull,
                                                         1000ull,
                                                         10000ull,
                                                         100000ull,
                                                         1000000ull,
                                                         10000000ull,
                                                         100000000ull,
                                                         1000000000ull,
                                                         10000000000ull,
                                                         100000000000ull,
                                                         1000000000000ull,
                                                         10000000000000ull,
                                                         100000000000000ull,
                                                         1000000000000000ull,
                                                         10000000000000000ull};

// The value of the plain number s[0 .. n) of 16 to 32 characters, whose form
// has been checked (plain_form_faults), negative for its leading minus and
// point_at the place of its point (n without one), when it has a point and at
// most 16 digits on either side of it, 19 in all: w / 10^f for the integer w
// of its digits (below 10^19) and the f digits after the point, correctly
// rounded as the floating conversion gives it.  Up to 2^53, w is exact in
// double precision and one division is the correctly rounded result.  Beyond
// it the quotient is taken in the 64-bit significand (w and 10^f are exact
// there, the quotient is rounded once) and then rounded to double: the two
// roundings give the one correct result unless the first lands exactly on a
// midpoint between two doubles, which is left to the full conversion.  False
// otherwise; the 16 bytes in front of the point and of s + n must lie inside
// the buffer.
inline bool long_plain_value(const char* s, unsigned n, unsigned negative, unsigned point_at,
                             double& value) {
    const unsigned whole = point_at - negative;  // digits before the point
    const unsigned scale = n - point_at - 1;     // digits after it
    if (n - 16 > 16 || point_at >= n || whole > 16 || scale > 16 || whole + scale > 19)
        return false;
    const std::uint64_t w =
        digits_value(gather_integer_digits(s, point_at, whole)) * kPowerOfTenInteger[scale] +
        digits_value(gather_integer_digits(s, n, scale));
    double v;
    if (!decimal_in_one_rounding(w, -static_cast<long>(scale), v)) {
#if LDBL_MANT_DIG == 64
        const long double q =
            static_cast<long double>(w) / static_cast<long double>(kExactPowerOfTen[scale]);
        std::uint64_t significand;
        std::memcpy(&significand, &q, sizeof significand);
        // The 11 bits that double precision drops: exactly one half.
        if ((significand & 0x7FFu) == 0x400u) return false;
        v = static_cast<double>(q);
#else
        return false;
#endif
    }
    value = negative != 0 ? -v : v;
    return true;
}

// The value of the field s[0 .. n) when it is such a long plain number; false
// for any other text.  The 32 bytes from s and the 16 in front of its point
// must lie inside the buffer.
inline bool long_plain_field_double(const char* s, unsigned n, double& value) {
    if (n - 16 > 16) return false;
    const __m128i x0 = load16(s);
    const __m128i x1 = load16(s + 16);
    const __m128i point = _mm_set1_epi8('.');
    PlainMasks f;
    f.within = (std::uint64_t{1} << n) - 1u;
    f.ends = std::uint64_t{1} << n;
    f.starts = 1;
    f.points = (std::uint64_t{byte_mask(_mm_cmpeq_epi8(x0, point))} |
                std::uint64_t{byte_mask(_mm_cmpeq_epi8(x1, point))} << 16) &
               f.within;
    f.minus = s[0] == '-';
    f.other = f.within & ~(std::uint64_t{digit_mask(x0)} | std::uint64_t{digit_mask(x1)} << 16 |
                           f.points | f.minus);
    if (plain_form_faults(f) != 0) return false;
    return long_plain_value(s, n, static_cast<unsigned>(f.minus), point_or_end(f.points, n), value);
}

// The same for a field whose form has been checked, its point as the bit of
// point (none without a point).
inline bool long_plain_stamp(const char* s, unsigned n, std::uint64_t point, double& value) {
    return long_plain_value(s, n, s[0] == '-', point_or_end(point, n), value);
}

// The same by a call (field_value.cpp), for loops whose registers the inlined
// reading would take from their common case.
bool long_plain_stamp_called(const char* s, unsigned n, std::uint64_t point, double& value);

#endif

}  // namespace optcomb::detail
