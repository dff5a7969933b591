// The frequency shift of one sample: (a + jb) turned forward by the fractional
// part of fc * t whole turns.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// y approximates a value v within 2^-49 |y| + 2^-96, and the extended function
// gives v within one unit of its last place: when every value within a far
// wider bound rounds to the same single, that single is the one of v.
inline bool single_beyond_doubt(double y, float& out) {
    const double bound = std::fabs(y) * 0x1p-40 + 0x1p-80;
    const float r = static_cast<float>(y);
    if (static_cast<float>(y - bound) != r || static_cast<float>(y + bound) != r) return false;
    out = r;
    return true;
}

#if defined(__SSE2__)
// The cosine and sine of phi = hi + lo, 0 <= phi <= 2 pi (1 + 2^-50), with lo
// at most half a unit in the last place of hi, as [sin, cos] within
// 2^-49 |y| + 2^-96 of the true values; they are taken to the quarter turn k
// nearest phi and then read from Taylor polynomials.
//   The reduction: r = phi - k pi/2 for k = round(phi 2/pi) in 0 .. 4, with
// pi/2 = P1 + P2 + P3 (P1 the double nearest pi/2, a multiple of 2^-50, so
// that k P1 is exact; |P3| < 2^-109).  hi - k P1 is exact: both are multiples
// of 2^-53 once k > 0 (hi >= pi/4 then) and the difference lies below 1.
// lo - k P2 is rounded once, |lo| <= 2^-51 and |k P2| < 2^-51.9, so within
// 2^-103, k P2 itself within 2^-105 and k P3 left out below 2^-107; the last
// sum is rounded once: r lies within 2^-53 |r| + 2^-102 of phi - k pi/2, and
// |r| <= pi/4 (1 + 2^-50) < 0.7854.
//   The polynomials, for z = r^2: sin r = r + r z P(z) with the terms of
// r^3 to r^17, cos r = 1 + z Q(z) with those of r^2 to r^16; the first terms
// left out, r^19/19! and r^18/18!, lie below 2^-63 and 2^-58.  Their sums are
// dominated by the first terms (|z P| <= 0.104, |z Q| <= 0.309, the
// condition of either below 1.12), so the rounded coefficients and the
// operations of the evaluation (each term's value passes through at most
// seven) leave z P and z Q within 20 units in their last places: sin r within 5 and cos r within 11
// units of 2^-53 of its value, the error of r (at most its own size times 2^-53 plus 2^-102, and
// the derivatives are at most 1) included.  The quarter turn then only swaps the two and changes
// signs.
inline __m128d sine_and_cosine(double hi, double lo) {
    constexpr double kP1 = 0x1.921fb54442d18p+0;
    constexpr double kP2 = 0x1.1a62633145c07p-54;
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    const int k = static_cast<int>(hi * kTwoOverPi + 0.5);
    const double kd = static_cast<double>(k);
    const double r = (hi - kd * kP1) + (lo - kd * kP2);
    const double z = r * r;
    // The two polynomials side by side, [P, Q], lowest terms first, in three
    // levels (pairs of terms, pairs of pairs, the halves), so that the value
    // waits for few operations in a row.
    alignas(16) static constexpr double kTerms[8][2] = {
        {-0x1.5555555555555p-3, -0x1.0000000000000p-1},    // r^3, r^2
        {0x1.1111111111111p-7, 0x1.5555555555555p-5},      // r^5, r^4
        {-0x1.a01a01a01a01ap-13, -0x1.6c16c16c16c17p-10},  // r^7, r^6
        {0x1.71de3a556c734p-19, 0x1.a01a01a01a01ap-16},    // r^9, r^8
        {-0x1.ae64567f544e4p-26, -0x1.27e4fb7789f5cp-22},  // r^11, r^10
        {0x1.6124613a86d09p-33, 0x1.1eed8eff8d898p-29},    // r^13, r^12
        {-0x1.ae7f3e733b81fp-41, -0x1.93974a8c07c9dp-37},  // r^15, r^14
        {0x1.952c77030ad4ap-49, 0x1.ae7f3e733b81fp-45}};   // r^17, r^16
    const auto term = [](int i) { return _mm_load_pd(kTerms[i]); };
    const __m128d z1 = _mm_set1_pd(z);
    const __m128d z2 = _mm_mul_pd(z1, z1);
    const __m128d z4 = _mm_mul_pd(z2, z2);
    const __m128d a0 = _mm_add_pd(term(0), _mm_mul_pd(term(1), z1));
    const __m128d a1 = _mm_add_pd(term(2), _mm_mul_pd(term(3), z1));
    const __m128d a2 = _mm_add_pd(term(4), _mm_mul_pd(term(5), z1));
    const __m128d a3 = _mm_add_pd(term(6), _mm_mul_pd(term(7), z1));
    const __m128d b0 = _mm_add_pd(a0, _mm_mul_pd(a1, z2));
    const __m128d b1 = _mm_add_pd(a2, _mm_mul_pd(a3, z2));
    const __m128d sum = _mm_add_pd(b0, _mm_mul_pd(b1, z4));
    // [r + (r z) P, 1 + (1 z) Q]
    const __m128d r_one = _mm_set_pd(1.0, r);
    const __m128d sc = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(r_one, z1), sum), r_one);
    // Quarter turns: (sin, cos) -> (cos, -sin) -> (-sin, -cos) -> (-cos, sin).
    alignas(16) static constexpr std::uint64_t kSigns[4][2] = {
        {0, 0},
        {0, 0x8000000000000000u},
        {0x8000000000000000u, 0x8000000000000000u},
        {0x8000000000000000u, 0}};
    const __m128d swapped = (k & 1) != 0 ? _mm_shuffle_pd(sc, sc, 1) : sc;
    return _mm_xor_pd(swapped, _mm_load_pd(reinterpret_cast<const double*>(kSigns[k & 3])));
}
#endif

}  // namespace detail

#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE) && defined(__SSE2__)
namespace detail {

// The extended type's 64-bit significand, reached in double precision: a
// product whose exact value is known as the double p plus the exact error e
// rounds in the extended type to p + r, r the multiple of 2^-11 units in the
// last place of p nearest e (ties to even), while p and p + r lie in one
// binade (not so for e < 0 when p is a power of two); the magic sum below
// rounds e just so.  Then p + r rounds to double as p unless |r| is half a
// unit, which takes |e| at least half a unit less 2^-12.

inline std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline double double_of(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// a = hi + lo exactly, hi and lo of at most 26 significant bits each
// (|a| < 2^995).
struct SplitDouble {
    double hi;
    double lo;
};
inline SplitDouble split_double(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return SplitDouble{hi, a - hi};
}

// turn_fraction(fc, t) without the extended type, where that is sure: p = fc t
// rounded once to double and its exact error e (Dekker's product, exact for
// |fc|, |t| < 2^995 and |p| >= 2^-900) give the double that the extended
// product rounds to (p itself while |e| stays below half a unit less 2^-12);
// then p - floor(p) is exact in double for p >= 0 and p <= -1, and for
// -1 < p <= -2^-11 its exact value needs at most 63 bits, so that the
// extended difference rounded to double is the double difference.  False
// (f untouched) otherwise.
inline bool turn_fraction_quick(double fc, double t, double& f) {
    const double p = fc * t;
    const double a = std::fabs(p);
    if (!(a >= 0x1p-900 && a < 0x1p52 && std::fabs(fc) < 0x1p995 && std::fabs(t) < 0x1p995))
        return false;
    if (p < 0.0 && p > -0x1p-11) return false;
    const SplitDouble x = split_double(fc);
    const SplitDouble y = split_double(t);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    // Half a unit in the last place of p, less 2^-12 units.
    const double near =
        double_of((bits_of(p) & 0x7FF0000000000000u) - (std::uint64_t{53} << 52)) * (1.0 - 0x1p-11);
    if (std::fabs(e) >= near) return false;
    f = p - std::floor(p);
    return true;
}

// hi and lo of phi = f 2 pi, rounded to the extended type, as rotation_for
// takes them, for 0 < f <= 1: p = f 2 pi rounded to double and its exact
// error e (2 pi has 24 bits, so Dekker's product needs only f split), e
// rounded to the significand of phi (r, by the magic sum 3 2^-12 2^E of
// its binade 2^E), and hi = p, lo = r while |r| is below half a unit.  False
// when |r| is half a unit, when e < 0 and p is a power of two (never for this
// 2 pi: no multiple of its odd 24-bit integer below 2^77 lies within half a
// unit under a power of two), or for p < 2^-900.
inline bool phase_quick(double f, double& hi, double& lo) {
    const double p = f * kTwoPiSingle;
    if (!(p >= 0x1p-900)) return false;
    const SplitDouble x = split_double(f);
    const double e = (x.hi * kTwoPiSingle - p) + x.lo * kTwoPiSingle;
    const std::uint64_t exponent = bits_of(p) & 0x7FF0000000000000u;
    if (e < 0.0 && (bits_of(p) & 0x000FFFFFFFFFFFFFu) == 0) return false;
    // 1.5 2^(E - 11): its unit in the last place is 2^-11 units of p.
    const double magic = double_of((exponent - (std::uint64_t{11} << 52)) | 0x0008000000000000u);
    const double r = (e + magic) - magic;
    const double half = double_of(exponent - (std::uint64_t{53} << 52));
    if (std::fabs(r) >= half) return false;
    hi = p;
    lo = r;
    return true;
}

}  // namespace detail
#endif

inline Rotation rotation_for(double fc, double t) {
    double f;
#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE) && defined(__SSE2__)
    if (!detail::turn_fraction_quick(fc, t, f)) f = turn_fraction(fc, t);
#else
    f = turn_fraction(fc, t);
#endif
    // A fraction of exactly zero turns nothing: cos 0 = 1 and -sin(+0) = -0.
    if (f == 0.0) return Rotation{1.0f, -0.0f};
#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE)
    // The extended cosine and sine are slow; double ones of phi = hi + lo (lo
    // is exact in double) decide the rounding to single nearly always.
    if (f > 0.0 && f <= 1.0) {
        double hi;
        double lo;
#if defined(__SSE2__)
        if (!detail::phase_quick(f, hi, lo))
#endif
        {
            const Ext phi = ext(f) * ext(kTwoPiSingle);
            hi = to_double(phi);
            lo = to_double(phi - ext(hi));
        }
#if defined(__SSE2__)
        const __m128d sc = detail::sine_and_cosine(hi, lo);
        const double sin_phi = _mm_cvtsd_f64(sc);
        const double cos_phi = _mm_cvtsd_f64(_mm_unpackhi_pd(sc, sc));
#else
        // The library's functions of hi (within a unit in the last place)
        // with the first-order term of lo.
        const double cos_hi = std::cos(hi);
        const double sin_hi = std::sin(hi);
        const double cos_phi = cos_hi - sin_hi * lo;
        const double sin_phi = sin_hi + cos_hi * lo;
#endif
        Rotation r;
        float sin_single;
        if (detail::single_beyond_doubt(cos_phi, r.c) &&
            detail::single_beyond_doubt(sin_phi, sin_single)) {
            r.s = -sin_single;
            return r;
        }
    }
#endif
    return rotation_by_extended(f);
}

// The shifted sample, each part rounded to single when stored.
inline void shift_sample(const Rotation& r, float a, float b, float& out_re, float& out_im) {
    out_re = to_single(ext(r.c) * ext(a) + ext(r.s) * ext(b));
    out_im = to_single(ext(r.c) * ext(b) - ext(r.s) * ext(a));
}

// re[j] + j im[j] for j in [0, m) turned by r, exactly as shift_sample gives
// it, two samples at a time in double precision: the products of two singles
// are exact there, so each part is the exact sum rounded once to double (d)
// where shift_sample rounds it to the extended type (x).  Both then round to
// the same single unless d is a midpoint between two singles: were x one, d
// would be it too, and neither can cross any other.  Those go to
// shift_sample, and so do parts of subnormal singles' size or of 2^128 and
// more, infinities and NaNs.  (A part that is not zero is at least 2^-298,
// a normal double.)
inline void shift_samples(const Rotation& r, float* re, float* im, std::int64_t m) {
    std::int64_t j = 0;
#if defined(__SSE2__)
    const __m128d c = _mm_set1_pd(static_cast<double>(r.c));
    const __m128d s = _mm_set1_pd(static_cast<double>(r.s));
    // The four parts of two samples, each to be rounded to single directly:
    // zero, or a biased exponent from 1023 - 126 to 1023 + 127 and not the
    // 29 low bits of a midpoint.
    const auto all_plain = [](__m128d x, __m128d y) {
        const __m128 high =
            _mm_shuffle_ps(_mm_castpd_ps(x), _mm_castpd_ps(y), _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 low =
            _mm_shuffle_ps(_mm_castpd_ps(x), _mm_castpd_ps(y), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128i e =
            _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(high), 20), _mm_set1_epi32(0x7FF));
        const __m128i zero = _mm_cmpeq_epi32(e, _mm_setzero_si128());
        const __m128i normal = _mm_cmplt_epi32(
            _mm_xor_si128(_mm_sub_epi32(e, _mm_set1_epi32(1023 - 126)), _mm_set1_epi32(INT32_MIN)),
            _mm_set1_epi32(254 + INT32_MIN));
        const __m128i midpoint =
            _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(low), _mm_set1_epi32(0x1FFFFFFF)),
                            _mm_set1_epi32(0x10000000));
        const __m128i plain = _mm_or_si128(zero, _mm_andnot_si128(midpoint, normal));
        return _mm_movemask_ps(_mm_castsi128_ps(plain)) == 0xF;
    };
    for (; j + 2 <= m; j += 2) {
        const __m128d a = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(re + j))));
        const __m128d b = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(im + j))));
        const __m128d x = _mm_add_pd(_mm_mul_pd(c, a), _mm_mul_pd(s, b));
        const __m128d y = _mm_sub_pd(_mm_mul_pd(c, b), _mm_mul_pd(s, a));
        if (!all_plain(x, y)) {
            for (std::int64_t k = j; k < j + 2; ++k) shift_sample(r, re[k], im[k], re[k], im[k]);
            continue;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(re + j), _mm_castps_si128(_mm_cvtpd_ps(x)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(im + j), _mm_castps_si128(_mm_cvtpd_ps(y)));
    }
#endif
    for (; j < m; ++j) shift_sample(r, re[j], im[j], re[j], im[j]);
}

}  // namespace optcomb
