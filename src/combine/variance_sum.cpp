// The variance's running sum: the formula's steps, and a quicker double
// precision chain that is proven to round to the same single at every step.
#include "combine/variance_sum.h"

#include <cstring>

#include "combine/extended.h"

namespace optcomb {

namespace {

// One step of the sum by the formula, from the exact v before it.
inline float variance_step(float y_re, float y_im, float mean_re, float mean_im, float v) {
    const double dr = to_double(ext(y_re) - ext(mean_re));
    const double di = to_double(ext(y_im) - ext(mean_im));
    const double u = to_double(ext(pow2_double_quick(dr)) + ext(v));
    return to_single(ext(pow2_double_quick(di)) + ext(u));
}

// The quick step's s (below) lies within 16 units in its last place of the
// value that the formula rounds to single (see variance_sum).  The single
// rounding of s is that of the formula's value unless a midpoint between two
// singles lies that close: the 29 bits that the single drops are then near
// 2^28.  256 units leave a wide margin.  s must also lie between 2^-120 and
// 2^120, where the singles are normal and cannot overflow; s = +0 means every
// term was zero, and the formula gives +0 as well.
constexpr std::uint64_t kLowest = std::uint64_t{1023 - 120} << 52;
constexpr std::uint64_t kHighest = std::uint64_t{1023 + 120} << 52;
constexpr std::uint64_t kDropped = 0x1FFFFFFF;
constexpr std::uint64_t kNearMidpoint = (std::uint64_t{1} << 28) - 256;

inline bool rounds_as_formula(double s) {
    std::uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    return bits == 0 ||
           (bits - kLowest <= kHighest - kLowest && (bits & kDropped) - kNearMidpoint > 512);
}

}  // namespace

float variance_sum_literal(const float* yr, const float* yi, std::int64_t n, float mean_re,
                           float mean_im) {
    float v = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) v = variance_step(yr[i], yi[i], mean_re, mean_im, v);
    return v;
}

// Every v of the chain is the formula's v, so each step starts from the exact
// value.  The quick step takes s = (dr'^2 + di'^2) + v in double arithmetic,
// dr' and di' the double differences.  Against the formula's value Y before
// its rounding to single (all terms are >= 0, Z their sum):
//   dr' is within one unit of dr, so dr'^2 within 2^-51 Z of dr^2; its
//   rounding adds 2^-53 Z; pow(dr, 2.0) lies within 0.54 units of dr^2: about
//   6.1 * 2^-53 Z in all, and as much for di;
//   u is dr^2 + v rounded twice (extended, then double): 2^-53 Z;
//   the two double sums of s: 2 * 2^-53 Z; Y's own extended rounding: 2^-64 Z.
// That is below 15.4 * 2^-53 Z, which is below 16 units in the last place of s.
// Where rounds_as_formula cannot vouch for s, and for any inf or NaN, which
// fail its range, the step is taken by the formula itself.
float variance_sum(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im) {
    const double mr = mean_re;
    const double mi = mean_im;
    float v = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        const double dr = static_cast<double>(yr[i]) - mr;
        const double di = static_cast<double>(yi[i]) - mi;
        const double s = (dr * dr + di * di) + static_cast<double>(v);
        if (rounds_as_formula(s)) [[likely]] {
            v = static_cast<float>(s);
        } else {
            v = variance_step(yr[i], yi[i], mean_re, mean_im, v);
        }
    }
    return v;
}

}  // namespace optcomb
