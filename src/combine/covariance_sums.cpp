// Covariance sums: the full element-by-element sums, and the quicker sums of
// the upper triangle mirrored into the lower one; single sums of every
// instant, or the totals of a long capture's double block sums.
#include "combine/covariance_sums.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "combine/block_waves.h"
#include "combine/covariance_elements.h"
#include "combine/few_channel_sums.h"
#include "combine/sample_blocks.h"
#include "numeric/extended.h"
#include "numeric/work_threads.h"

namespace optcomb {

namespace {

// The extended-precision products cannot be vectorised; packing their
// results into vectors for the sums only costs time (clang does it otherwise).
#if defined(__clang__)
#define OPTCOMB_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define OPTCOMB_SCALAR_LOOP
#endif

// kM > 0 fixes the channel count at compile time so the small cases unroll;
// kM = 0 takes it from the sample set.  upper_only: the upper triangle of the
// real sums (diagonal included) and the strict upper triangle of the
// imaginary sums; otherwise every element.  The instants of the block are
// added to the running sums in cre and cim.
template <class Acc, std::int64_t kM, bool upper_only>
void sums_over_samples(const SampleBlock& b, const float* __restrict mre,
                       const float* __restrict mim, const Deviations& dev, Acc* __restrict cre,
                       Acc* __restrict cim) {
    const std::int64_t m = kM > 0 ? kM : b.channel_count;
    for (std::int64_t i = 0; i < b.count; ++i) {
        deviations_of(b.x_re + i * m, b.x_im + i * m, mre, mim, m, dev);
        for (std::int64_t j = 0; j < m; ++j) {
            Acc* __restrict row_re = cre + j * m;
            Acc* __restrict row_im = cim + j * m;
            if (upper_only) {
                add_real_product(dev, j, j, row_re[j]);
                OPTCOMB_SCALAR_LOOP
                for (std::int64_t k = j + 1; k < m; ++k) {
                    add_real_product(dev, j, k, row_re[k]);
                    add_imag_product(dev, j, k, row_im[k]);
                }
            } else {
                OPTCOMB_SCALAR_LOOP
                for (std::int64_t k = 0; k < m; ++k) {
                    add_real_product(dev, j, k, row_re[k]);
                    add_imag_product(dev, j, k, row_im[k]);
                }
            }
        }
    }
}

// From this many channels on the wide sums are quicker than the formula's
// element by element (measured: about equal at 16, a third quicker at 100;
// slower below, where the formula's loop keeps its sums in registers).
// Below, 3 to 11 channels take the sums of few_channel_sums.h where the
// processor has AVX2.
constexpr std::int64_t kWideChannels = 12;

template <class Acc, bool upper_only>
void sums_over_samples(const SampleBlock& b, const float* mre, const float* mim, Acc* cre,
                       Acc* cim) {
    const std::int64_t m = b.channel_count;
    // A few channels' deviations on the stack: a block's sums may run on a
    // worker thread, which takes nothing from the heap.
    constexpr std::int64_t kOnStack = 16;
    float few[3 * kOnStack];
    std::vector<float> many(m > kOnStack ? static_cast<std::size_t>(3 * m) : 0);
    float* const work = m > kOnStack ? many.data() : few;
    const Deviations dev{work, work + m, work + 2 * m};
    switch (m) {
        case 1:
            return sums_over_samples<Acc, 1, upper_only>(b, mre, mim, dev, cre, cim);
        case 2:
            return sums_over_samples<Acc, 2, upper_only>(b, mre, mim, dev, cre, cim);
        case 3:
            return sums_over_samples<Acc, 3, upper_only>(b, mre, mim, dev, cre, cim);
        case 4:
            return sums_over_samples<Acc, 4, upper_only>(b, mre, mim, dev, cre, cim);
        default:
            return sums_over_samples<Acc, 0, upper_only>(b, mre, mim, dev, cre, cim);
    }
}

#if defined(__SSE2__)
// Whether four elements in double (two in e, two in f) may be rounded from
// double: none lies near a midpoint between singles (the 29 bits that a
// single drops near 2^28), none is a non-zero below 2^-126 (the products of
// singles give no non-zero element whose high word is 0).  The low words and
// the high words of the four are tested side by side.
inline bool doubtful_pairs(__m128d e, __m128d f) {
    const __m128i dropped = _mm_set1_epi32(kDoubtDropped);
    const __m128i magnitude = _mm_set1_epi32(kDoubtMagnitude);
    const __m128i shift = _mm_set1_epi32(kDoubtShift);
    const __m128i near = _mm_set1_epi32(kDoubtNear);
    const __m128i tiny_top = _mm_set1_epi32(kDoubtTinyTop);
    const __m128 lo = _mm_shuffle_ps(_mm_castpd_ps(e), _mm_castpd_ps(f), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 hi = _mm_shuffle_ps(_mm_castpd_ps(e), _mm_castpd_ps(f), _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i low = _mm_add_epi32(_mm_and_si128(_mm_castps_si128(lo), dropped), shift);
    const __m128i high = _mm_add_epi32(_mm_and_si128(_mm_castps_si128(hi), magnitude), magnitude);
    return _mm_movemask_epi8(
               _mm_or_si128(_mm_cmplt_epi32(low, near), _mm_cmplt_epi32(high, tiny_top))) != 0;
}

// The four running sums of the two-channel sums side by side, and the
// elements in double (two in lo, two in hi) rounded to single and added to
// them: single sums, or a block's double sums.
inline __m128 loaded_quad(const float* sums) {
    return _mm_loadu_ps(sums);
}
inline void stored_quad(float* sums, __m128 v) {
    _mm_storeu_ps(sums, v);
}
inline __m128 added_quad(__m128 acc, __m128d lo, __m128d hi) {
    return _mm_add_ps(acc, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
}
struct DoubleQuad {
    __m128d lo, hi;
};
inline DoubleQuad loaded_quad(const double* sums) {
    return {_mm_loadu_pd(sums), _mm_loadu_pd(sums + 2)};
}
inline void stored_quad(double* sums, DoubleQuad v) {
    _mm_storeu_pd(sums, v.lo);
    _mm_storeu_pd(sums + 2, v.hi);
}
inline DoubleQuad added_quad(DoubleQuad acc, __m128d lo, __m128d hi) {
    return {_mm_add_pd(acc.lo, _mm_cvtps_pd(_mm_cvtpd_ps(lo))),
            _mm_add_pd(acc.hi, _mm_cvtps_pd(_mm_cvtpd_ps(hi)))};
}

// Two channels, the four upper sums re(0,0), re(1,1), re(0,1), im(0,1) side by
// side.  Deviations are single differences, as in the formula (a single
// difference rounded from extended precision is the correctly rounded one).
// Each product of two singles is exact in double as in extended precision, so
// the element x = p -/+ q differs only in its one rounding: to double here,
// to extended in the formula, both within one unit in the last place of the
// double x.  Unless a midpoint between two singles lies within that (the 29
// bits that a single drops are then near 2^28), both round to the same single;
// below 2^-126, where singles lose bits, the test does not hold and the
// instant is summed by the formula too.  A sum of two singles rounded from
// extended precision is the correctly rounded single sum.  NaNs may differ
// here: the caller then sums every element by the formula.
template <class Acc>
void two_channel_sums(const SampleBlock& block, const float* mre, const float* mim, Acc* cre,
                      Acc* cim) {
    const auto pair = [](const float* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    const __m128 mr = pair(mre);
    const __m128 mi = pair(mim);
    const __m128d flip_low = _mm_set_pd(0.0, -0.0);
    Acc sums[4] = {cre[0], cre[3], cre[1], cim[1]};  // re00, re11, re01, im01
    auto acc = loaded_quad(sums);
    for (std::int64_t i = 0; i < block.count; ++i) {
        const __m128 xr = pair(block.x_re + 2 * i);
        const __m128 xi = pair(block.x_im + 2 * i);
        const __m128d a = _mm_cvtps_pd(_mm_sub_ps(xr, mr));  // a0, a1 (= c0, c1)
        const __m128d b = _mm_cvtps_pd(_mm_sub_ps(xi, mi));  // b0, b1
        const __m128d d = _mm_cvtps_pd(_mm_sub_ps(mi, xi));  // d0, d1
        // (j, j): c a - d b.  (0, 1): c1 a0 - d1 b0 and c1 b0 + d1 a0.
        const __m128d diag = _mm_sub_pd(_mm_mul_pd(a, a), _mm_mul_pd(d, b));
        const __m128d c1 = _mm_unpackhi_pd(a, a);
        const __m128d d1 = _mm_unpackhi_pd(d, d);
        const __m128d p = _mm_mul_pd(c1, _mm_unpacklo_pd(a, b));
        const __m128d q = _mm_mul_pd(d1, _mm_unpacklo_pd(b, a));
        const __m128d off = _mm_add_pd(p, _mm_xor_pd(q, flip_low));
        if (doubtful_pairs(diag, off)) [[unlikely]] {
            stored_quad(sums, acc);
            float dev_re[2];
            float dev_im[2];
            float dev_conj[2];
            const Deviations dev{dev_re, dev_im, dev_conj};
            deviations_of(block.x_re + 2 * i, block.x_im + 2 * i, mre, mim, 2, dev);
            add_real_product(dev, 0, 0, sums[0]);
            add_real_product(dev, 1, 1, sums[1]);
            add_real_product(dev, 0, 1, sums[2]);
            add_imag_product(dev, 0, 1, sums[3]);
            acc = loaded_quad(sums);
            continue;
        }
        acc = added_quad(acc, diag, off);
    }
    stored_quad(sums, acc);
    cre[0] = sums[0];
    cre[3] = sums[1];
    cre[1] = sums[2];
    cim[1] = sums[3];
}

// Many channels: the same double arithmetic and the same test as for two
// (see two_channel_sums), two elements of a row side by side.  The
// instants are taken a block at a time, their deviations computed once; each
// row's sums then stay in the cache while the block's instants are added to
// them in order, so every element still adds its instants in file order.
//
// The same for one element e + i f.
inline bool doubtful_one(double e, double f) {
    return doubtful_pairs(_mm_set1_pd(e), _mm_set1_pd(f));
}

// Element (j, k) of one instant by the double arithmetic, or by the formula
// where the test cannot vouch for it; sum_im nullptr: the real part only.
template <class Acc>
inline void add_element(const Deviations& dev, std::int64_t j, std::int64_t k, Acc& sum_re,
                        Acc* sum_im) {
    const double a = dev.re[j];
    const double b = dev.im[j];
    const double c = dev.re[k];
    const double d = dev.conj_im[k];
    const double e = c * a - d * b;
    const double f = c * b + d * a;
    if (doubtful_one(e, sum_im != nullptr ? f : e)) [[unlikely]] {
        add_real_product(dev, j, k, sum_re);
        if (sum_im != nullptr) add_imag_product(dev, j, k, *sum_im);
        return;
    }
    add_term(sum_re, static_cast<float>(e));
    if (sum_im != nullptr) add_term(*sum_im, static_cast<float>(f));
}

// Two elements in double, e, rounded to single and added to two running
// sums: single sums of singles, or a block's double sums.
inline void add_pair(float* sums, __m128d e) {
    const __m128 before = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(sums),
                     _mm_castps_si128(_mm_add_ps(before, _mm_cvtpd_ps(e))));
}
inline void add_pair(double* sums, __m128d e) {
    _mm_storeu_pd(sums, _mm_add_pd(_mm_loadu_pd(sums), _mm_cvtps_pd(_mm_cvtpd_ps(e))));
}

// Two elements (j, k) and (j, k + 1) of one instant, a and b the deviations
// of channel j, into the running sums row_re[k ..] and row_im[k ..]: the
// double arithmetic of add_element side by side.
template <class Acc>
inline void add_element_pair(const Deviations& dev, std::int64_t j, std::int64_t k, __m128d a,
                             __m128d b, Acc* row_re, Acc* row_im) {
    const auto pair = [](const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    };
    const __m128d c = pair(dev.re + k);
    const __m128d d = pair(dev.conj_im + k);
    // 3. e = c a - d b and f = c b + d a.
    const __m128d e = _mm_sub_pd(_mm_mul_pd(c, a), _mm_mul_pd(d, b));
    const __m128d f = _mm_add_pd(_mm_mul_pd(c, b), _mm_mul_pd(d, a));
    if (doubtful_pairs(e, f)) [[unlikely]] {
        add_real_product(dev, j, k, row_re[k]);
        add_imag_product(dev, j, k, row_im[k]);
        add_real_product(dev, j, k + 1, row_re[k + 1]);
        add_imag_product(dev, j, k + 1, row_im[k + 1]);
        return;
    }
    // 4. The running sums.
    add_pair(row_re + k, e);
    add_pair(row_im + k, f);
}

// Bytes of deviations a block of instants may take: they stay in the cache
// while every row is summed over them.
constexpr std::int64_t kDeviationBlockBytes = 64 * 1024;

// The deviations of a block of instants that the wide sums take at a time.
inline std::int64_t wide_deviation_instants(std::int64_t m) {
    return std::max<std::int64_t>(
        1, kDeviationBlockBytes / (3 * m * static_cast<std::int64_t>(sizeof(float))));
}

// The wide sums of rows j0 .. j1 - 1 (their diagonal elements, real parts
// only, and their elements right of it): row j's running sums at
// rows_re + (j - j0) * m and rows_im + (j - j0) * m.  work: room for
// 3 * wide_deviation_instants(m) * m floats.  Every element adds the block's
// instants in order, whichever rows a call takes.
template <class Acc>
void wide_channel_rows(const SampleBlock& b, const float* mre, const float* mim, Acc* rows_re,
                       Acc* rows_im, std::int64_t j0, std::int64_t j1, float* work) {
    const std::int64_t m = b.channel_count;
    const std::int64_t block = wide_deviation_instants(m);
    float* const dev_re = work;
    float* const dev_im = dev_re + block * m;
    float* const dev_conj = dev_im + block * m;
    for (std::int64_t at = 0; at < b.count; at += block) {
        const std::int64_t instants = std::min(block, b.count - at);
        deviation_rows(b.x_re + at * m, b.x_im + at * m, mre, mim, instants, m, m,
                       Deviations{dev_re, dev_im, dev_conj});
        // The diagonal elements, their real parts only.
        for (std::int64_t i = 0; i < instants; ++i) {
            const Deviations dev{dev_re + i * m, dev_im + i * m, dev_conj + i * m};
            for (std::int64_t j = j0; j < j1; ++j)
                add_element<Acc>(dev, j, j, rows_re[(j - j0) * m + j], nullptr);
        }
        for (std::int64_t j = j0; j < j1; ++j) {
            Acc* const row_re = rows_re + (j - j0) * m;
            Acc* const row_im = rows_im + (j - j0) * m;
            for (std::int64_t i = 0; i < instants; ++i) {
                const Deviations dev{dev_re + i * m, dev_im + i * m, dev_conj + i * m};
                const __m128d a = _mm_set1_pd(static_cast<double>(dev.re[j]));
                const __m128d b = _mm_set1_pd(static_cast<double>(dev.im[j]));
                std::int64_t k = j + 1;
                for (; k + 2 <= m; k += 2) add_element_pair(dev, j, k, a, b, row_re, row_im);
                if (k < m) add_element(dev, j, k, row_re[k], &row_im[k]);
            }
        }
    }
}

template <class Acc>
void wide_channel_sums(const SampleBlock& b, const float* mre, const float* mim, Acc* cre,
                       Acc* cim) {
    const std::int64_t m = b.channel_count;
    std::vector<float> work(static_cast<std::size_t>(3 * wide_deviation_instants(m) * m));
    wide_channel_rows(b, mre, mim, cre, cim, 0, m, work.data());
}
#endif

// The instants of the block added to the running upper sums, by the
// quickest sums for the channel count.
template <class Acc>
void upper_sums(const SampleBlock& b, const float* mre, const float* mim, Acc* cre, Acc* cim) {
    const std::int64_t m = b.channel_count;
#if defined(__SSE2__)
    if (m == 2) return two_channel_sums(b, mre, mim, cre, cim);
    if (m >= 3 && m < kWideChannels && few_channel_sums(b, mre, mim, cre, cim)) return;
    if (m >= kWideChannels) return wide_channel_sums(b, mre, mim, cre, cim);
#endif
    sums_over_samples<Acc, true>(b, mre, mim, cre, cim);
}

// The rows 0 .. m - 1 cut into at most `parts` runs, the largest run's work
// (work(j) a row) as small as it can be: run p takes rows first[p] ..
// first[p + 1] - 1.  Each element is summed by the one thread of its run.
template <class Work>
std::vector<std::int64_t> row_runs(std::int64_t m, int parts, Work&& work) {
    // The runs of rows, each as long as it stays within `most`.
    const auto runs = [&](std::int64_t most) {
        std::vector<std::int64_t> first{0};
        std::int64_t run = 0;
        for (std::int64_t j = 0; j < m; ++j) {
            if (run > 0 && run + work(j) > most) {
                first.push_back(j);
                run = 0;
            }
            run += work(j);
        }
        first.push_back(m);
        return first;
    };
    const auto fits = [&](std::int64_t most) {
        return static_cast<std::int64_t>(runs(most).size()) - 1 <= parts;
    };
    std::int64_t low = 1;  // too little, or just enough when it fits
    std::int64_t high = 0;
    for (std::int64_t j = 0; j < m; ++j) high += work(j);
    if (fits(low)) return runs(low);
    while (high - low > 1) {
        const std::int64_t mid = low + (high - low) / 2;
        (fits(mid) ? high : low) = mid;
    }
    return runs(high);
}

// A wide capture's rows: row j holds m - j elements of the upper sums.
std::vector<std::int64_t> row_parts(std::int64_t m, int parts) {
    return row_runs(m, parts, [m](std::int64_t j) { return m - j; });
}

// Whether the upper sums of s are cut by rows among the run's threads: a
// capture held in planes, wide enough for the wide sums, with more than one
// thread.  Each element is then summed by one thread over every instant in
// order, so its sum is the one the whole sums give.
int row_threads(const SampleSource& s) {
#if defined(__SSE2__)
    const std::int64_t m = s.channel_count;
    if (s.x_re == nullptr || m < kWideChannels) return 1;
    const std::size_t room =
        static_cast<std::size_t>(3 * wide_deviation_instants(m) * m) * sizeof(float) +
        static_cast<std::size_t>(2 * m * m) * sizeof(double);
    return std::min<int>(threads_with_room(room), static_cast<int>(m / 4));
#else
    (void)s;
    return 1;
#endif
}

#if defined(__SSE2__)
// The wide single sums of the planes, their rows cut among threads.
void single_sums_by_rows(const SampleSource& s, const float* mre, const float* mim, float* cre,
                         float* cim, int threads) {
    const std::int64_t m = s.channel_count;
    const std::vector<std::int64_t> first = row_parts(m, threads);
    const auto parts = static_cast<std::int64_t>(first.size()) - 1;
    std::vector<std::vector<float>> rooms(static_cast<std::size_t>(threads));
    for (auto& room : rooms)
        room.resize(static_cast<std::size_t>(3 * wide_deviation_instants(m) * m));
    const SampleBlock b = sample_block(s, 0, s.sample_count, BlockRoom{});
    run_tasks(parts, threads, [&](std::int64_t part, int thread) {
        const std::int64_t j0 = first[static_cast<std::size_t>(part)];
        const std::int64_t j1 = first[static_cast<std::size_t>(part) + 1];
        wide_channel_rows(b, mre, mim, cre + j0 * m, cim + j0 * m, j0, j1,
                          rooms[static_cast<std::size_t>(thread)].data());
    });
}

// The wide long sums of the planes, their rows cut among threads: each part
// sums its rows block by block and adds each block's sums to its rows'
// totals in the order of the blocks.
void totals_by_rows(const SampleSource& s, const float* mre, const float* mim, Ext* tre, Ext* tim,
                    int threads) {
    const std::int64_t m = s.channel_count;
    const std::int64_t n = s.sample_count;
    const std::vector<std::int64_t> first = row_parts(m, threads);
    struct Room {
        std::vector<float> work;
        std::vector<double> sums_re, sums_im;
    };
    std::vector<Room> rooms(first.size() - 1);
    for (std::size_t p = 0; p < rooms.size(); ++p) {
        const auto rows = static_cast<std::size_t>(first[p + 1] - first[p]);
        rooms[p].work.resize(static_cast<std::size_t>(3 * wide_deviation_instants(m) * m));
        rooms[p].sums_re.resize(rows * static_cast<std::size_t>(m));
        rooms[p].sums_im.resize(rows * static_cast<std::size_t>(m));
    }
    run_tasks(static_cast<std::int64_t>(rooms.size()), threads, [&](std::int64_t part, int) {
        Room& room = rooms[static_cast<std::size_t>(part)];
        const std::int64_t j0 = first[static_cast<std::size_t>(part)];
        const std::int64_t j1 = first[static_cast<std::size_t>(part) + 1];
        for (std::int64_t at = 0; at < n; at += kSumBlock) {
            std::fill(room.sums_re.begin(), room.sums_re.end(), 0.0);
            std::fill(room.sums_im.begin(), room.sums_im.end(), 0.0);
            const SampleBlock b = sample_block(s, at, std::min(kSumBlock, n - at), BlockRoom{});
            wide_channel_rows(b, mre, mim, room.sums_re.data(), room.sums_im.data(), j0, j1,
                              room.work.data());
            for (std::int64_t j = j0; j < j1; ++j) {
                for (std::int64_t k = j; k < m; ++k) {
                    const std::size_t q = static_cast<std::size_t>((j - j0) * m + k);
                    add_block_sum(tre[j * m + k], room.sums_re[q]);
                    if (k != j) add_block_sum(tim[j * m + k], room.sums_im[q]);
                }
            }
        }
    });
}
#endif

// A few channels' rows: the sums go four elements of a row at a time, so a
// row's work is its quads, and a multiple of four takes the diagonal's quad
// from there.
std::vector<std::int64_t> few_row_parts(std::int64_t m, int parts) {
    return row_runs(m, parts,
                    [m](std::int64_t j) { return (m - j + 2) / 4 + (j % 4 == 0 ? 1 : 0); });
}

// The threads among which the single sums of a few channels are cut by rows
// (1: they are not): those of the run for a capture held in planes whose sums
// few_channel_sums takes.  As with the wide rows, each element is summed by
// one thread over every instant in order.
int few_row_threads(const SampleSource& s) {
    if (s.x_re == nullptr || !few_channel_sums_taken(s.channel_count)) return 1;
    return threads_with_room(0);
}

// The few channels' single sums of the planes, their rows cut among threads.
void few_sums_by_rows(const SampleSource& s, const float* mre, const float* mim, float* cre,
                      float* cim, int threads) {
    const std::vector<std::int64_t> first = few_row_parts(s.channel_count, threads);
    const auto parts = static_cast<std::int64_t>(first.size()) - 1;
    const SampleBlock b = sample_block(s, 0, s.sample_count, BlockRoom{});
    run_tasks(parts, threads, [&](std::int64_t part, int) {
        few_channel_rows(b, mre, mim, cre, cim, first[static_cast<std::size_t>(part)],
                         first[static_cast<std::size_t>(part) + 1]);
    });
}

// The single sums of every instant: every element's own (upper_only: of the
// upper triangle), in the order of the instants.
template <bool upper_only>
void single_sums(const SampleSource& s, const float* mre, const float* mim, float* cre,
                 float* cim) {
#if defined(__SSE2__)
    if (upper_only) {
        if (const int threads = row_threads(s); threads > 1)
            return single_sums_by_rows(s, mre, mim, cre, cim, threads);
    }
#endif
    if (upper_only) {
        if (const int threads = few_row_threads(s); threads > 1)
            return few_sums_by_rows(s, mre, mim, cre, cim, threads);
    }
    for_each_block(s, s.sample_count, [&](const SampleBlock& b, bool) {
        if (upper_only)
            upper_sums<float>(b, mre, mim, cre, cim);
        else
            sums_over_samples<float, false>(b, mre, mim, cre, cim);
    });
}

// The long sums of the instants, block by block: each block's double sums of
// every element (upper_only: of the upper triangle), added to the totals in
// the order of the blocks.  A wide capture's rows are cut among the run's
// threads; otherwise the blocks of a wave are summed on the threads, each
// into a place of its own, and the places added to the totals in order.
template <bool upper_only>
void totals_in_blocks(const SampleSource& s, const float* mre, const float* mim, Ext* tre,
                      Ext* tim) {
    const std::int64_t m = s.channel_count;
#if defined(__SSE2__)
    if (upper_only) {
        if (const int threads = row_threads(s); threads > 1)
            return totals_by_rows(s, mre, mim, tre, tim, threads);
    }
#endif
    const auto mm = static_cast<std::size_t>(m * m);
    // Beyond a few channels a block's sums take room from the heap: those
    // blocks are summed on the caller's thread alone.
    const WavePlan plan =
        m < kWideChannels ? plan_waves(s, kSumBlock, 2 * mm * sizeof(double)) : WavePlan{};
    std::vector<double> places(2 * mm * static_cast<std::size_t>(plan.places));
    blocks_in_waves(
        s, kSumBlock, plan,
        [&](const SampleBlock& b, std::int64_t slot, bool) {
            double* const block_re = places.data() + 2 * mm * static_cast<std::size_t>(slot);
            double* const block_im = block_re + mm;
            if (b.first % kSumBlock == 0) std::fill(block_re, block_re + 2 * mm, 0.0);
            if (upper_only)
                upper_sums<double>(b, mre, mim, block_re, block_im);
            else
                sums_over_samples<double, false>(b, mre, mim, block_re, block_im);
        },
        [&](std::int64_t, std::int64_t slot) {
            const double* const block_re = places.data() + 2 * mm * static_cast<std::size_t>(slot);
            const double* const block_im = block_re + mm;
            for (std::int64_t j = 0; j < m; ++j) {
                for (std::int64_t k = upper_only ? j : 0; k < m; ++k) {
                    const std::size_t q = static_cast<std::size_t>(j * m + k);
                    add_block_sum(tre[q], block_re[q]);
                    if (k != j || !upper_only) add_block_sum(tim[q], block_im[q]);
                }
            }
        });
}

// Whether an upper sum is a NaN, whose sign follows the operations rather
// than the symmetry of the mirror.
template <class Sum>
bool upper_has_nan(const Sum* cre, const Sum* cim, std::int64_t m) {
    for (std::int64_t j = 0; j < m; ++j)
        for (std::int64_t k = j; k < m; ++k)
            if (std::isnan(cre[j * m + k]) || std::isnan(cim[j * m + k])) return true;
    return false;
}

// The lower element (k, j) adds, instant by instant, the same real product
// and the negated imaginary product (zero signs aside).  Rounding to nearest
// is symmetric and a sum that starts at +0 never becomes -0, so its sums are
// exactly Re and, where not zero, -Im of (j, k); zero stays +0.  The same
// holds for a block's double sums and for the extended totals of the blocks.
template <class Sum>
void mirror_upper(Sum* cre, Sum* cim, std::int64_t m) {
    for (std::int64_t j = 0; j < m; ++j) {
        for (std::int64_t k = j + 1; k < m; ++k) {
            cre[k * m + j] = cre[j * m + k];
            const Sum im = cim[j * m + k];
            cim[k * m + j] = im == 0 ? Sum(0) : -im;
        }
    }
}

}  // namespace

void covariance_sums_full(const SampleSource& s, const float* mre, const float* mim, float* cre,
                          float* cim) {
    single_sums<false>(s, mre, mim, cre, cim);
}

namespace {

// The sums of the upper triangle, mirrored into the lower one; only a NaN
// breaks the mirror, and then every element is summed on its own.
template <class Sum, class Upper, class Full>
void mirrored_sums(std::int64_t m, Sum* cre, Sum* cim, Upper&& upper, Full&& full) {
    upper();
    if (upper_has_nan(cre, cim, m)) {
        std::fill(cre, cre + m * m, Sum(0));
        std::fill(cim, cim + m * m, Sum(0));
        full();
        return;
    }
    mirror_upper(cre, cim, m);
}

}  // namespace

void covariance_sums(const SampleSource& s, const float* mre, const float* mim, float* cre,
                     float* cim) {
    mirrored_sums(
        s.channel_count, cre, cim, [&] { single_sums<true>(s, mre, mim, cre, cim); },
        [&] { covariance_sums_full(s, mre, mim, cre, cim); });
}

void covariance_totals_full(const SampleSource& s, const float* mre, const float* mim, Ext* tre,
                            Ext* tim) {
    totals_in_blocks<false>(s, mre, mim, tre, tim);
}

void covariance_totals(const SampleSource& s, const float* mre, const float* mim, Ext* tre,
                       Ext* tim) {
    mirrored_sums(
        s.channel_count, tre, tim, [&] { totals_in_blocks<true>(s, mre, mim, tre, tim); },
        [&] { covariance_totals_full(s, mre, mim, tre, tim); });
}

}  // namespace optcomb
