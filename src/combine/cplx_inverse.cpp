// Complex Gauss-Jordan inversion on split real/imaginary planes, without row
// exchange; a vanishing pivot gets a fixed floor on its squared modulus.
#include "combine/cplx_inverse.h"

#include <algorithm>
#include <cstdint>

#include "numeric/extended.h"
#include "numeric/work_threads.h"

namespace optcomb {

namespace {

// The floor for a squared pivot modulus that is 0 or NaN.
constexpr float kPivotFloor = 1e-37f;

// Row p scaled in place by (fr + i fi), columns k0 .. m-1:
// t = Re X(k); Re X(k) = fr t - fi Im X(k); Im X(k) = fi t + fr Im X(k).
void scale_row(float* __restrict re, float* __restrict im, std::int64_t k0, std::int64_t m,
               float fr, float fi) {
    const Ext er = ext(fr);
    const Ext ei = ext(fi);
    for (std::int64_t k = k0; k < m; ++k) {
        const Ext t = ext(re[k]);
        re[k] = to_single(er * t - ei * ext(im[k]));
        im[k] = to_single(ei * t + er * ext(im[k]));
    }
}

// Row r += (fr + i fi) * row p, columns k0 .. m-1, the additions in this order:
// Re X(r,k) = (fr t + Re X(r,k)) - fi Im X(p,k);
// Im X(r,k) = (fr Im X(p,k) + Im X(r,k)) + fi t, with t = Re X(p,k).
void eliminate_row(float* __restrict rre, float* __restrict rim, const float* __restrict pre,
                   const float* __restrict pim, std::int64_t k0, std::int64_t m, float fr,
                   float fi) {
    const Ext er = ext(fr);
    const Ext ei = ext(fi);
    for (std::int64_t k = k0; k < m; ++k) {
        const Ext t = ext(pre[k]);
        rre[k] = to_single((er * t + ext(rre[k])) - ei * ext(pim[k]));
        rim[k] = to_single((er * ext(pim[k]) + ext(rim[k])) + ei * t);
    }
}

// A part that is 0 or NaN does not count as non-zero.
bool counts_as_nonzero(float re, float im) {
    return re < 0.0f || re > 0.0f || im < 0.0f || im > 0.0f;
}

}  // namespace

void invert_cplx_matrix(CplxMatrix& a, CplxMatrix& b, std::int32_t order) {
    const std::int64_t m = order;
    float* are = a.re;
    float* aim = a.im;
    float* bre = b.re;
    float* bim = b.im;

    // Rows of a few hundred elements each make a task worth its hand-over.
    constexpr std::int64_t kRowsForThreads = 48;
    const int threads =
        m >= kRowsForThreads ? std::min<int>(work_thread_count(), static_cast<int>(m / 16)) : 1;

    // 1. B starts as the identity.
    for (std::int64_t r = 0; r < m; ++r) {
        for (std::int64_t k = 0; k < m; ++k) {
            bre[r * m + k] = 0.0f;
            bim[r * m + k] = 0.0f;
        }
        bre[r * m + r] = 1.0f;
    }

    for (std::int64_t p = 0; p < m; ++p) {
        const std::int64_t pp = p * m + p;
        const float pr = are[pp];
        const float pi = aim[pp];

        // 2.1 Squared pivot modulus, with the floor for 0 and NaN.
        float g = to_single(ext(pr) * ext(pr) + ext(pi) * ext(pi));
        if (g == 0.0f || g != g) g = kPivotFloor;

        // 2.2 Reciprocal of the pivot.  2.3 The pivot becomes 1 + 0i.
        const float fr = to_single(ext(pr) / ext(g));
        const float fi = to_single(-ext(pi) / ext(g));
        are[pp] = 1.0f;
        aim[pp] = 0.0f;

        // 2.4 Row p of B, all columns.  2.5 Row p of A, right of the pivot.
        scale_row(bre + p * m, bim + p * m, 0, m, fr, fi);
        scale_row(are + p * m, aim + p * m, p + 1, m, fr, fi);

        // 2.6 Column p eliminated from every other row that counts as non-zero.
        // Each row takes only itself and row p, which no row changes here: a
        // large matrix's rows are cut among the run's threads.
        const auto eliminate_rows = [&](std::int64_t r0, std::int64_t r1) {
            for (std::int64_t r = r0; r < r1; ++r) {
                const std::int64_t rp = r * m + p;
                if (r == p || !counts_as_nonzero(are[rp], aim[rp])) continue;
                const float er = -are[rp];
                const float ei = -aim[rp];
                are[rp] = 0.0f;
                aim[rp] = 0.0f;
                eliminate_row(bre + r * m, bim + r * m, bre + p * m, bim + p * m, 0, m, er, ei);
                eliminate_row(are + r * m, aim + r * m, are + p * m, aim + p * m, p + 1, m, er, ei);
            }
        };
        if (threads == 1) {
            eliminate_rows(0, m);
            continue;
        }
        run_tasks(threads, threads, [&](std::int64_t part, int) {
            eliminate_rows(m * part / threads, m * (part + 1) / threads);
        });
    }
}

}  // namespace optcomb
