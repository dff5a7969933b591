// The frequency shift of one sample: (a + jb) turned forward by the fractional
// part of fc * t whole turns.
#pragma once

#include "combine/extended.h"

namespace optcomb {

// 2 pi rounded to single precision.
inline constexpr double kTwoPiSingle = 6.2831854820251465;

// The rotation of one record: c = cos(phi) and s = -sin(phi), both rounded to
// single precision, for phi = frac(fc * t) * 2 pi.
struct Rotation {
    float c;
    float s;
};

inline Rotation rotation_for(double fc, double t) {
    // 1. p = fc * t, rounded to double.
    const double p = to_double(ext(fc) * ext(t));
    // 2. f = p - floor(p), rounded to double: 0 <= f <= 1.
    const double f = to_double(ext(p) - ext_floor(ext(p)));
    // A fraction of exactly zero turns nothing: cos 0 = 1 and -sin(+0) = -0.
    if (f == 0.0) return Rotation{1.0f, -0.0f};
    // 3. phi = f * 2 pi, kept in the extended type.
    const Ext phi = ext(f) * ext(kTwoPiSingle);
    // 4. c and s rounded to single.
    return Rotation{to_single(ext_cos(phi)), to_single(-ext_sin(phi))};
}

// 5. The shifted sample, each part rounded to single when stored.
inline void shift_sample(const Rotation& r, float a, float b, float& out_re, float& out_im) {
    out_re = to_single(ext(r.c) * ext(a) + ext(r.s) * ext(b));
    out_im = to_single(ext(r.c) * ext(b) - ext(r.s) * ext(a));
}

}  // namespace optcomb
