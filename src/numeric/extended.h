// The numeric model of every formula in the tool: intermediates of one formula
// are held in the extended type, and a value is rounded to float or double only
// where it is stored.  Keeping this in one header makes every formula read alike.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace optcomb {

#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE)
// x87 extended precision: 64-bit significand.
using Ext = long double;
inline Ext ext_cos(Ext x) {
    return cosl(x);
}
inline Ext ext_sin(Ext x) {
    return sinl(x);
}
inline Ext ext_log(Ext x) {
    return logl(x);
}
inline Ext ext_sqrt(Ext x) {
    return sqrtl(x);
}
inline Ext ext_floor(Ext x) {
    return floorl(x);
}
#else
// No 64-bit significand on this platform (or forced for comparison): double.
using Ext = double;
inline Ext ext_cos(Ext x) {
    return std::cos(x);
}
inline Ext ext_sin(Ext x) {
    return std::sin(x);
}
inline Ext ext_log(Ext x) {
    return std::log(x);
}
inline Ext ext_sqrt(Ext x) {
    return std::sqrt(x);
}
inline Ext ext_floor(Ext x) {
    return std::floor(x);
}
#endif

// Widening is exact; it only makes the type of an operand visible in a formula.
inline Ext ext(float v) {
    return static_cast<Ext>(v);
}
inline Ext ext(double v) {
    return static_cast<Ext>(v);
}

// Rounding on store: the only places where precision is lost.
inline float to_single(Ext v) {
    return static_cast<float>(v);
}
inline double to_double(Ext v) {
    return static_cast<double>(v);
}

// Whether the double x lies within `units` units in its last place of a
// midpoint between two singles of its binade (the 29 bits that a single drops
// are then within `units` of 2^28): where a value known only to that accuracy
// could round to either single.  Meant for normal singles' magnitudes.
inline bool near_single_midpoint(double x, std::uint64_t units) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x1FFFFFFF) - ((std::uint64_t{1} << 28) - units) <= 2 * units;
}

// The library power function in double precision, x raised to 2.0.  It is a
// real call (the build forbids folding pow into a multiplication), because
// pow(x, 2.0) and x * x differ in the last bit now and then.
inline double pow2_double(double x) {
    return std::pow(x, 2.0);
}

// How close to the double x * x (in units of its last place) the exact square
// of x must lie for pow(x, 2.0) to be x * x beyond doubt.  The C library's pow
// takes exp(y ln x): its exp step is accurate to within 0.511 units in the
// last place, and its ln step adds 1.5 * 2^-68 * |y ln x| * 2^53 units, so the
// result lies within 0.54 units of the exact square for 2^-500 <= |x| <= 2^500
// and within 0.516 units for 2^-64 <= |x| <= 2^64 (|2 ln x| < 89).  Inside
// 0.45 (or 0.48) units every other double is more than 0.55 (0.52) away.
inline double pow2_sure_distance(double ax) {
    return ax >= 0x1p-64 && ax <= 0x1p64 ? 0.48 : 0.45;
}

// pow(x, 2.0) with the call saved where its result is beyond doubt (see
// pow2_sure_distance); elsewhere pow itself is called.
inline double pow2_double_quick(double x) {
    const double ax = std::fabs(x);
    if (ax >= 0x1p-500 && ax <= 0x1p500) {
        // The exact square is hi + lo (Veltkamp split and Dekker product;
        // the range keeps every step free of overflow and underflow).
        const double hi = x * x;
        const double split = 134217729.0 * x;  // 2^27 + 1
        const double xh = split - (split - x);
        const double xl = x - xh;
        const double lo = ((xh * xh - hi) + 2.0 * xh * xl) + xl * xl;
        // The unit in the last place of hi, from its exponent.
        std::uint64_t bits;
        std::memcpy(&bits, &hi, sizeof bits);
        const std::uint64_t ulp_bits = (bits & 0x7ff0000000000000ull) - (std::uint64_t{52} << 52);
        double ulp;
        std::memcpy(&ulp, &ulp_bits, sizeof ulp);
        if (std::fabs(lo) < pow2_sure_distance(ax) * ulp) return hi;
    }
    return pow2_double(x);
}

// The dB conversion shared by the channel and the combined SNR: x is a power
// ratio already rounded to single precision; (ln x * 10) / ln 10, rounded.
inline float power_ratio_db(float x) {
    const float ten = 10.0f;
    const double ln_ten = 2.302585092994046;
    return to_single((ext_log(ext(x)) * ext(ten)) / ext(ln_ten));
}

}  // namespace optcomb
