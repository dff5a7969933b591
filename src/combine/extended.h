// The numeric model of every formula in the tool: intermediates of one formula
// are held in the extended type, and a value is rounded to float or double only
// where it is stored.  Keeping this in one header makes every formula read alike.
#pragma once

#include <cfloat>
#include <cmath>

namespace optcomb {

#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE)
// x87 extended precision: 64-bit significand.
using Ext = long double;
inline Ext ext_cos(Ext x) { return cosl(x); }
inline Ext ext_sin(Ext x) { return sinl(x); }
inline Ext ext_log(Ext x) { return logl(x); }
inline Ext ext_sqrt(Ext x) { return sqrtl(x); }
inline Ext ext_floor(Ext x) { return floorl(x); }
#else
// No 64-bit significand on this platform (or forced for comparison): double.
using Ext = double;
inline Ext ext_cos(Ext x) { return std::cos(x); }
inline Ext ext_sin(Ext x) { return std::sin(x); }
inline Ext ext_log(Ext x) { return std::log(x); }
inline Ext ext_sqrt(Ext x) { return std::sqrt(x); }
inline Ext ext_floor(Ext x) { return std::floor(x); }
#endif

// Widening is exact; it only makes the type of an operand visible in a formula.
inline Ext ext(float v) { return static_cast<Ext>(v); }
inline Ext ext(double v) { return static_cast<Ext>(v); }

// Rounding on store: the only places where precision is lost.
inline float to_single(Ext v) { return static_cast<float>(v); }
inline double to_double(Ext v) { return static_cast<double>(v); }

// The library power function in double precision, x raised to 2.0.  It is a
// real call (the build forbids folding pow into a multiplication), because
// pow(x, 2.0) and x * x differ in the last bit now and then.
inline double pow2_double(double x) { return std::pow(x, 2.0); }

// The dB conversion shared by the channel and the combined SNR: x is a power
// ratio already rounded to single precision; (ln x * 10) / ln 10, rounded.
inline float power_ratio_db(float x) {
    const float ten = 10.0f;
    const double ln_ten = 2.302585092994046;
    return to_single((ext_log(ext(x)) * ext(ten)) / ext(ln_ten));
}

}  // namespace optcomb
