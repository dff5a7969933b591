// The variance's running sum: the formula's steps, and a quicker double
// precision chain that is proven to round to the same single at every step.
#include "combine/variance_sum.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "combine/long_sums.h"
#include "numeric/extended.h"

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

inline bool rounds_as_formula(double s) {
    std::uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    return bits == 0 || (bits - kLowest <= kHighest - kLowest && !near_single_midpoint(s, 256));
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
float variance_steps(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im,
                     float v) {
    const double mr = mean_re;
    const double mi = mean_im;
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

#if defined(__SSE2__)
// While v stays in one binade [2^e, 2^(e+1)) the singles there are the
// multiples k q of q = 2^(e - 23), and a step adds p = dr'^2 + di'^2 (rounded
// to double) to v = k q: the formula's Y lies within 14.3 * 2^-53 * 2^(e+1),
// less than 2^-25 q, of k q + p (the bound above without the rounding of s).
// When p / q is farther than 2^-20 from a half, Y rounds to k q + RN(p / q) q
// for every such Y below 2^(e+1), and the steps of a whole block add up as
// integers, in any order.  True, with v advanced, when every step of the block
// is vouched for and v ends in its binade; false, v untouched, otherwise.
// v must be a normal single between 2^-100 and 2^100.
bool block_in_binade(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im,
                     float& v) {
    std::uint32_t v_bits;
    std::memcpy(&v_bits, &v, sizeof v_bits);
    const int e = static_cast<int>(v_bits >> 23) - 127;
    const std::uint64_t q_bits = static_cast<std::uint64_t>(1023 + e - 23) << 52;
    const std::uint64_t inv_q_bits = static_cast<std::uint64_t>(1023 - e + 23) << 52;
    double q;
    double inv_q;
    std::memcpy(&q, &q_bits, sizeof q);
    std::memcpy(&inv_q, &inv_q_bits, sizeof inv_q);
    const __m128d mr = _mm_set1_pd(mean_re);
    const __m128d mi = _mm_set1_pd(mean_im);
    const __m128d scale = _mm_set1_pd(inv_q);
    const __m128d two52 = _mm_set1_pd(0x1p52);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d limit = _mm_set1_pd(0.5 - 0x1p-20);
    __m128d steps = _mm_setzero_pd();
    __m128d sure = _mm_castsi128_pd(_mm_set1_epi32(-1));
    const auto add_steps = [&](__m128 re, __m128 im) {
        const __m128d dr = _mm_sub_pd(_mm_cvtps_pd(re), mr);
        const __m128d di = _mm_sub_pd(_mm_cvtps_pd(im), mi);
        const __m128d r = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(dr, dr), _mm_mul_pd(di, di)), scale);
        // The nearest integer of r (for 0 <= r < 2^51; larger steps leave the
        // binade anyway) and r's distance from it, NaN failing the test.
        const __m128d whole = _mm_sub_pd(_mm_add_pd(r, two52), two52);
        sure = _mm_and_pd(sure, _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_sub_pd(r, whole)), limit));
        steps = _mm_add_pd(steps, whole);
    };
    std::int64_t i = 0;
    for (; i + 2 <= n; i += 2)
        add_steps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr + i))),
                  _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yi + i))));
    if (i < n) {
        // The last instant in the low lane; the high lane adds a zero step.
        add_steps(_mm_set_ps(0.0f, 0.0f, mean_re, yr[i]), _mm_set_ps(0.0f, 0.0f, mean_im, yi[i]));
    }
    if (_mm_movemask_pd(sure) != 3) return false;
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, steps);
    // k < 2^24 only when every step is below 2^24, and then the sums are exact.
    const double k = static_cast<double>(v) * inv_q + (lanes[0] + lanes[1]);
    if (!(k < 0x1p24)) return false;
    v = static_cast<float>(k * q);
    return true;
}
#endif

#if defined(__SSE2__)
// One block of the long variance sums, the dr^2 in the low lane and the di^2
// in the high one, added to the lanes' sums: the double operations of
// variance_total_literal, the two parts side by side.
__m128d variance_block(const float* yr, const float* yi, std::int64_t count, float mean_re,
                       float mean_im, __m128d sums) {
    const __m128d mean = _mm_set_pd(mean_im, mean_re);
    for (std::int64_t i = 0; i < count; ++i) {
        const __m128d d = _mm_sub_pd(_mm_set_pd(yi[i], yr[i]), mean);
        sums = _mm_add_pd(sums, _mm_mul_pd(d, d));
    }
    return sums;
}
#endif

}  // namespace

Ext variance_total_literal(const float* yr, const float* yi, std::int64_t n, float mean_re,
                           float mean_im) {
    Ext total = 0;
    for (std::int64_t first = 0; first < n; first += kSumBlock) {
        const std::int64_t end = first + sum_block_count(first, n);
        double sum_re = 0.0;
        double sum_im = 0.0;
        for (std::int64_t i = first; i < end; ++i) {
            const double dr = static_cast<double>(yr[i]) - static_cast<double>(mean_re);
            const double di = static_cast<double>(yi[i]) - static_cast<double>(mean_im);
            add_term(sum_re, dr * dr);
            add_term(sum_im, di * di);
        }
        add_block_sum(total, sum_re);
        add_block_sum(total, sum_im);
    }
    return total;
}

void add_variance_block(const float* yr, const float* yi, std::int64_t count, float mean_re,
                        float mean_im, VarianceBlockSums& sums) {
#if defined(__SSE2__)
    alignas(16) double lanes[2] = {sums.re, sums.im};
    _mm_store_pd(lanes, variance_block(yr, yi, count, mean_re, mean_im, _mm_load_pd(lanes)));
    sums.re = lanes[0];
    sums.im = lanes[1];
#else
    for (std::int64_t i = 0; i < count; ++i) {
        const double dr = static_cast<double>(yr[i]) - static_cast<double>(mean_re);
        const double di = static_cast<double>(yi[i]) - static_cast<double>(mean_im);
        add_term(sums.re, dr * dr);
        add_term(sums.im, di * di);
    }
#endif
}

void add_variance_block_sums(Ext& total, VarianceBlockSums& sums) {
    add_block_sum(total, sums.re);
    add_block_sum(total, sums.im);
    sums = VarianceBlockSums{};
}

Ext variance_total(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im) {
    Ext total = 0;
    for (std::int64_t first = 0; first < n; first += kSumBlock) {
        VarianceBlockSums sums;
        add_variance_block(yr + first, yi + first, sum_block_count(first, n), mean_re, mean_im,
                           sums);
        add_variance_block_sums(total, sums);
    }
    return total;
}

float variance_sum_literal(const float* yr, const float* yi, std::int64_t n, float mean_re,
                           float mean_im) {
    float v = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) v = variance_step(yr[i], yi[i], mean_re, mean_im, v);
    return v;
}

float variance_sum(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im,
                   float v) {
    // Instants taken together while the sum stays in one binade (every step
    // is exact, so where the blocks begin changes no value).
    constexpr std::int64_t kBlock = 256;
    for (std::int64_t i = 0; i < n; i += kBlock) {
        const std::int64_t count = n - i < kBlock ? n - i : kBlock;
#if defined(__SSE2__)
        if (v >= 0x1p-100f && v <= 0x1p100f &&
            block_in_binade(yr + i, yi + i, count, mean_re, mean_im, v))
            continue;
#endif
        v = variance_steps(yr + i, yi + i, count, mean_re, mean_im, v);
    }
    return v;
}

}  // namespace optcomb
