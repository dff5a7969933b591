// The samples of one record turned by the zero rotation (c = 1, s = -0), as
// the shift gives them without a frequency: four samples at a time.
#pragma once

#include <cmath>
#include <cstdint>

#include "input/frequency_shift.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace optcomb {

// re[j] + j im[j] for j in [0, m) turned by Rotation{1, -0} (the samples of
// one record or of several records in a row), exactly as
// shift_sample gives it.  With finite parts every product (1 a, -0 b) and
// every sum is exact in any precision, so single-precision arithmetic gives
// the same bits, the sign of a zero included; a group of four with an
// infinity or a NaN in it goes through shift_sample itself.
inline void shift_by_zero_turn(float* re, float* im, std::int64_t m) {
    const Rotation turn{1.0f, -0.0f};
    std::int64_t j = 0;
#if defined(__SSE2__)
    const __m128 minus_zero = _mm_set1_ps(-0.0f);
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    // True when a lane of a or b has all exponent bits set (an infinity or a
    // NaN); the lanes beyond the samples are loaded as zeros.
    const auto special = [&](__m128 a, __m128 b) {
        const __m128i ea = _mm_and_si128(_mm_castps_si128(a), exponent);
        const __m128i eb = _mm_and_si128(_mm_castps_si128(b), exponent);
        return _mm_movemask_epi8(
                   _mm_or_si128(_mm_cmpeq_epi32(ea, exponent), _mm_cmpeq_epi32(eb, exponent))) != 0;
    };
    for (; j + 4 <= m; j += 4) {
        const __m128 a = _mm_loadu_ps(re + j);
        const __m128 b = _mm_loadu_ps(im + j);
        if (special(a, b)) {
            for (std::int64_t k = j; k < j + 4; ++k) shift_sample(turn, re[k], im[k], re[k], im[k]);
            continue;
        }
        _mm_storeu_ps(re + j, _mm_add_ps(a, _mm_mul_ps(minus_zero, b)));
        _mm_storeu_ps(im + j, _mm_sub_ps(b, _mm_mul_ps(minus_zero, a)));
    }
    if (j + 2 <= m) {
        // Two samples in the low lanes.
        const __m128 a =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(re + j)));
        const __m128 b =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(im + j)));
        if (special(a, b)) {
            for (std::int64_t k = j; k < j + 2; ++k) shift_sample(turn, re[k], im[k], re[k], im[k]);
        } else {
            const __m128 turned_re = _mm_add_ps(a, _mm_mul_ps(minus_zero, b));
            const __m128 turned_im = _mm_sub_ps(b, _mm_mul_ps(minus_zero, a));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(re + j), _mm_castps_si128(turned_re));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(im + j), _mm_castps_si128(turned_im));
        }
        j += 2;
    }
#endif
    for (; j < m; ++j) {
        const float a = re[j];
        const float b = im[j];
        if (std::isfinite(a) && std::isfinite(b)) {
            re[j] = a + -0.0f * b;
            im[j] = b - -0.0f * a;
        } else {
            shift_sample(turn, a, b, re[j], im[j]);
        }
    }
}

}  // namespace optcomb
