// The frequency shift of one sample: (a + jb) turned forward by the fractional
// part of fc * t whole turns.
#pragma once

#include <cmath>

#include "numeric/extended.h"

namespace optcomb {

// 2 pi rounded to single precision.
inline constexpr double kTwoPiSingle = 6.2831854820251465;

// The rotation of one record: c = cos(phi) and s = -sin(phi), both rounded to
// single precision, for phi = frac(fc * t) * 2 pi.
struct Rotation {
    float c;
    float s;
};

// The turn of fc * t: f = p - floor(p) for p = fc * t rounded to double, so
// 0 <= f <= 1 (NaN for an infinite or NaN product); phi = f * 2 pi is kept in
// the extended type.
inline double turn_fraction(double fc, double t) {
    const double p = to_double(ext(fc) * ext(t));
    return to_double(ext(p) - ext_floor(ext(p)));
}

// The rotation straight from the extended cosine and sine.
inline Rotation rotation_by_extended(double f) {
    const Ext phi = ext(f) * ext(kTwoPiSingle);
    return Rotation{to_single(ext_cos(phi)), to_single(-ext_sin(phi))};
}

namespace detail {

// y approximates a value v within 2^-50 |y| + 2^-99, and the extended function
// gives v within one unit of its last place: when every value within a far
// wider bound rounds to the same single, that single is the one of v.
inline bool single_beyond_doubt(double y, float& out) {
    const double bound = std::fabs(y) * 0x1p-40 + 0x1p-80;
    const float r = static_cast<float>(y);
    if (static_cast<float>(y - bound) != r || static_cast<float>(y + bound) != r) return false;
    out = r;
    return true;
}

}  // namespace detail

inline Rotation rotation_for(double fc, double t) {
    const double f = turn_fraction(fc, t);
    // A fraction of exactly zero turns nothing: cos 0 = 1 and -sin(+0) = -0.
    if (f == 0.0) return Rotation{1.0f, -0.0f};
#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE)
    // The extended cosine and sine are slow; the double ones of phi = hi + lo
    // (lo is exact in double), with the first-order term of lo, decide the
    // rounding to single nearly always.
    const Ext phi = ext(f) * ext(kTwoPiSingle);
    const double hi = to_double(phi);
    const double lo = to_double(phi - ext(hi));
    const double cos_hi = std::cos(hi);
    const double sin_hi = std::sin(hi);
    const double cos_phi = cos_hi - sin_hi * lo;
    const double sin_phi = sin_hi + cos_hi * lo;
    Rotation r;
    float sin_single;
    if (detail::single_beyond_doubt(cos_phi, r.c) &&
        detail::single_beyond_doubt(sin_phi, sin_single)) {
        r.s = -sin_single;
        return r;
    }
#endif
    return rotation_by_extended(f);
}

// The shifted sample, each part rounded to single when stored.
inline void shift_sample(const Rotation& r, float a, float b, float& out_re, float& out_im) {
    out_re = to_single(ext(r.c) * ext(a) + ext(r.s) * ext(b));
    out_im = to_single(ext(r.c) * ext(b) - ext(r.s) * ext(a));
}

}  // namespace optcomb
