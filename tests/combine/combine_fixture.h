// Small fixtures for the combining tests: sample sets built from rows of
// complex values, arrays that free themselves, and bit-exact float comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "combine/channel_stats.h"
#include "combine/combining.h"
#include "combine/optimum_weights.h"
#include "numeric/cplx.h"
#include "numeric/extended.h"
#include "numeric/sample_set.h"
#include "numeric/sample_source.h"

namespace optcomb::test {

using C = std::complex<float>;

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

inline std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}
inline float from_bits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

// Equal bit patterns; an expected NaN matches any NaN (its sign is not pinned).
inline ::testing::AssertionResult same_float(float expected, float actual) {
    if (std::isnan(expected) ? std::isnan(actual) : bits(expected) == bits(actual))
        return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "expected %.9g (0x%08x), got %.9g (0x%08x)",
                  static_cast<double>(expected), bits(expected), static_cast<double>(actual),
                  bits(actual));
    return ::testing::AssertionFailure() << text;
}

// The same value of the extended type, bit for bit (the bytes of its format,
// without the padding of a long double).
inline ::testing::AssertionResult same_ext(Ext expected, Ext actual) {
    constexpr std::size_t kBytes = LDBL_MANT_DIG == 64 && sizeof(Ext) > 10 ? 10 : sizeof(Ext);
    if (std::memcmp(&expected, &actual, kBytes) == 0) return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "expected %.21Lg, got %.21Lg",
                  static_cast<long double>(expected), static_cast<long double>(actual));
    return ::testing::AssertionFailure() << text;
}

// Test names for a channel count parameter: "M3", "M8".
inline std::string channel_count_name(const ::testing::TestParamInfo<int>& info) {
    std::string name(1, 'M');
    name.append(std::to_string(info.param));
    return name;
}

// A SampleSet over rows[i][j] = sample i of channel j.
struct Samples {
    std::vector<double> t;
    std::vector<float> re;
    std::vector<float> im;
    SampleSet set;

    explicit Samples(const std::vector<std::vector<C>>& rows) {
        const std::size_t n = rows.size();
        const std::size_t m = rows.at(0).size();
        for (std::size_t i = 0; i < n; ++i) {
            t.push_back(static_cast<double>(i));
            for (std::size_t j = 0; j < m; ++j) {
                re.push_back(rows[i].at(j).real());
                im.push_back(rows[i].at(j).imag());
            }
        }
        set.sample_count = static_cast<std::int32_t>(n);
        set.channel_count = static_cast<std::int32_t>(m);
        set.stamp_store = t.data();
        set.x_re = re.data();
        set.x_im = im.data();
    }
};

inline void release(CplxVector& v) {
    std::free(v.re);
    std::free(v.im);
    v = CplxVector{};
}

inline void release(CplxMatrix& a) {
    std::free(a.re);
    std::free(a.im);
    a = CplxMatrix{};
}

// The statistics of a sample set, released with the holder.
struct OwnedStats {
    ChannelStats s;
    explicit OwnedStats(const SampleSet& samples)
        : s(compute_channel_stats(planes_source(samples))) {}
    explicit OwnedStats(const SampleSource& source) : s(compute_channel_stats(source)) {}
    OwnedStats(const OwnedStats&) = delete;
    OwnedStats& operator=(const OwnedStats&) = delete;
    ~OwnedStats() {
        release(s.mean);
        release(s.noise_cov);
        std::free(s.snr_db);
    }
};

// A matrix of order m filled from row-major complex values.
struct OwnedMatrix {
    CplxMatrix a;
    explicit OwnedMatrix(std::int32_t m) { EXPECT_EQ(create_cplx_matrix(a, m), 0); }
    OwnedMatrix(std::int32_t m, const std::vector<C>& values) : OwnedMatrix(m) {
        for (std::size_t q = 0; q < values.size(); ++q) {
            a.re[q] = values[q].real();
            a.im[q] = values[q].imag();
        }
    }
    OwnedMatrix(const OwnedMatrix&) = delete;
    OwnedMatrix& operator=(const OwnedMatrix&) = delete;
    ~OwnedMatrix() { release(a); }
};

// A CombinerResult whose vectors free themselves.
struct OwnedResult {
    CombinerResult r;
    explicit OwnedResult(std::int32_t m) {
        EXPECT_EQ(create_cplx_vector(r.weights, m), 0);
        EXPECT_EQ(create_cplx_vector(r.norm_weights, m), 0);
    }
    OwnedResult(const OwnedResult&) = delete;
    OwnedResult& operator=(const OwnedResult&) = delete;
    ~OwnedResult() {
        release(r.weights);
        release(r.norm_weights);
    }
};

// The whole combined signal of a sample set, made block by block as a run
// makes it.
struct CombinedSignal {
    std::vector<float> re, im;
    CombinedSignal() = default;
    CombinedSignal(const SampleSet& s, const CombinerResult& r)
        : re(static_cast<std::size_t>(s.sample_count)), im(re.size()) {
        for (std::int64_t first = 0; first < s.sample_count; first += kCombinedBlock) {
            const std::int64_t count =
                std::min<std::int64_t>(kCombinedBlock, s.sample_count - first);
            combine_block(sample_block(planes_source(s), first, count, BlockRoom{}), r.norm_weights,
                          re.data() + first, im.data() + first);
        }
    }
};

// The combined signal that combine_channels stores, into planes of its own.
inline CombinedSignal combine_channels_apart(const SampleSet& s, CombinerResult& r) {
    CombinedSignal y;
    y.re.resize(static_cast<std::size_t>(s.sample_count));
    y.im.resize(y.re.size());
    combine_channels(planes_source(s), r, CplxVector{s.sample_count, y.re.data(), y.im.data()});
    return y;
}

// A source that hands out the planes of s a block at a time, as a decoded
// capture does (decode_instants 0: as many as suit the channel count).
inline void copy_planes(const void* capture, std::int64_t first, std::int64_t count, float* re,
                        float* im) {
    const SampleSet& s = *static_cast<const SampleSet*>(capture);
    const auto m = static_cast<std::size_t>(s.channel_count);
    const auto from = static_cast<std::size_t>(first) * m;
    const auto bytes = static_cast<std::size_t>(count) * m * sizeof(float);
    std::memcpy(re, s.x_re + from, bytes);
    std::memcpy(im, s.x_im + from, bytes);
}
inline SampleSource decoded_source(const SampleSet& s, std::int64_t decode_instants) {
    SampleSource decoded;
    decoded.sample_count = s.sample_count;
    decoded.channel_count = s.channel_count;
    decoded.decode = copy_planes;
    decoded.capture = &s;
    decoded.decode_instants = decode_instants;
    return decoded;
}

// Planes of n instants of m channels: a tone per channel (1 / (1 + j), its
// imaginary part -half of that) plus Gaussian noise of 0.3 per part.
struct NoisyPlanes {
    std::vector<float> re, im;
};
inline NoisyPlanes noisy_tone_planes(std::int32_t n, std::int32_t m, std::uint64_t seed) {
    NoisyPlanes p;
    p.re.resize(static_cast<std::size_t>(n) * m);
    p.im.resize(p.re.size());
    std::mt19937_64 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (std::size_t q = 0; q < p.re.size(); ++q) {
        const float tone = 1.0f / static_cast<float>(1 + q % m);
        p.re[q] = tone + noise(gen);
        p.im[q] = -0.5f * tone + noise(gen);
    }
    return p;
}

}  // namespace optcomb::test
