// The statistics, the combined signal and its figures do not depend on how
// many threads share the work: every value at 2, 3 and 7 threads is the one
// that one thread gives, bit for bit, for captures held whole and decoded a
// block at a time, short sums and long ones, few channels and wide rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "combine/cplx_inverse.h"
#include "combine_fixture.h"
#include "numeric/sample_source.h"
#include "numeric/work_threads.h"

namespace optcomb::test {
namespace {

// What a decoded capture is told it may hand back: each pass's instants
// from the first, each run following the one before.
struct Released {
    std::int64_t end = 0;
    bool in_order = true;
};
Released released;
void note_release(const void*, std::int64_t first, std::int64_t end) {
    if ((first != released.end && first != 0) || end <= first) released.in_order = false;
    released.end = end;
}

struct ThreadCase {
    const char* name;
    std::int32_t n;
    std::int32_t m;
    bool decoded;
    std::int64_t decode_instants;
    bool odd_values;  // a NaN and infinities among the samples
};

void PrintTo(const ThreadCase& c, std::ostream* os) {
    *os << c.name;
}

// Everything a run computes from the samples, as bits.
struct Outcome {
    std::vector<std::uint32_t> values;
    std::vector<float> signal_re, signal_im;
};

std::vector<std::uint32_t> stats_bits(const ChannelStats& s, std::int32_t m) {
    std::vector<std::uint32_t> v;
    for (std::int32_t j = 0; j < m; ++j) {
        v.push_back(bits(s.mean.re[j]));
        v.push_back(bits(s.mean.im[j]));
        v.push_back(bits(s.snr_db[j]));
    }
    for (std::int64_t q = 0; q < static_cast<std::int64_t>(m) * m; ++q) {
        v.push_back(bits(s.noise_cov.re[q]));
        v.push_back(bits(s.noise_cov.im[q]));
    }
    return v;
}

void append_block(void* context, const float* yr, const float* yi, std::int64_t count) {
    auto& out = *static_cast<Outcome*>(context);
    out.signal_re.insert(out.signal_re.end(), yr, yr + count);
    out.signal_im.insert(out.signal_im.end(), yi, yi + count);
}

Outcome run_at(const ThreadCase& c, const std::vector<float>& re, const std::vector<float>& im,
               int threads) {
    set_work_thread_count(threads);
    // The planes are overwritten by the signal stored over them: a copy each.
    std::vector<float> xr = re;
    std::vector<float> xi = im;
    SampleSet set;
    set.sample_count = c.n;
    set.channel_count = c.m;
    set.x_re = xr.data();
    set.x_im = xi.data();
    SampleSource source = planes_source(set);
    if (c.decoded) {
        source = decoded_source(set, c.decode_instants);
        source.release = note_release;
    }
    Outcome out;
    released = Released{};
    {
        OwnedStats stats(source);
        out.values = stats_bits(stats.s, c.m);
    }
    OwnedResult result(c.m);
    for (std::int32_t j = 0; j < c.m; ++j) {
        result.r.norm_weights.re[j] = j == 0 ? 1.0f : 0.25f * static_cast<float>(j);
        result.r.norm_weights.im[j] = j == 0 ? 0.0f : -0.125f;
    }
    if (c.decoded) {
        combine_channels(source, result.r, CplxVector{});
        for_each_combined_block(source, result.r.norm_weights, append_block, &out);
        EXPECT_TRUE(released.in_order);
        EXPECT_EQ(released.end, c.n);
    } else {
        // Stored over the sample planes, as a run stores it.
        combine_channels(source, result.r, CplxVector{c.n, xr.data(), xi.data()});
        out.signal_re.assign(xr.begin(), xr.begin() + c.n);
        out.signal_im.assign(xi.begin(), xi.begin() + c.n);
    }
    out.values.push_back(bits(result.r.combined_mean_re));
    out.values.push_back(bits(result.r.combined_mean_im));
    out.values.push_back(bits(result.r.combined_snr_db));
    set_work_thread_count(0);
    return out;
}

class ThreadCount : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadCount, GivesTheValuesOfOneThread) {
    const ThreadCase& c = GetParam();
    NoisyPlanes planes = noisy_tone_planes(c.n, c.m, static_cast<std::uint64_t>(c.n) * 31 + c.m);
    std::vector<float>& re = planes.re;
    std::vector<float>& im = planes.im;
    if (c.odd_values) {
        re[re.size() / 3] = kNaN;
        im[re.size() / 2] = kInf;
        re[re.size() - 1] = -kInf;
    }
    const Outcome one = run_at(c, re, im, 1);
    for (int threads : {2, 3, 7}) {
        SCOPED_TRACE(threads);
        const Outcome many = run_at(c, re, im, threads);
        ASSERT_EQ(one.values.size(), many.values.size());
        for (std::size_t q = 0; q < one.values.size(); ++q)
            ASSERT_EQ(one.values[q], many.values[q]) << "value " << q;
        ASSERT_EQ(one.signal_re.size(), many.signal_re.size());
        for (std::size_t i = 0; i < one.signal_re.size(); ++i) {
            ASSERT_TRUE(same_float(one.signal_re[i], many.signal_re[i])) << "re " << i;
            ASSERT_TRUE(same_float(one.signal_im[i], many.signal_im[i])) << "im " << i;
        }
    }
}

constexpr std::int32_t kLong = (1 << 20) + 5000;

INSTANTIATE_TEST_SUITE_P(
    Captures, ThreadCount,
    ::testing::Values(ThreadCase{"ShortTwo", 5000, 2, false, 0, false},
                      ThreadCase{"ShortThreeRows", 3000, 3, false, 0, false},
                      ThreadCase{"ShortFiveRows", 2000, 5, false, 0, false},
                      ThreadCase{"ShortEightRows", 3000, 8, false, 0, false},
                      ThreadCase{"ShortElevenRowsWithNaN", 3000, 11, false, 0, true},
                      ThreadCase{"ShortWideRows", 3000, 13, false, 0, false},
                      ThreadCase{"ShortWiderRows", 300, 41, false, 0, false},
                      ThreadCase{"ShortWideWithNaN", 3000, 13, false, 0, true},
                      ThreadCase{"LongOne", kLong, 1, false, 0, false},
                      ThreadCase{"LongThreeWithNaN", kLong, 3, false, 0, true},
                      ThreadCase{"LongDecodedInParts", kLong, 4, true, 1000, false},
                      ThreadCase{"LongDecoded", kLong, 2, true, 0, false},
                      ThreadCase{"LongWideRows", (1 << 20) + 100, 12, false, 0, false},
                      ThreadCase{"ShortDecodedWide", 2000, 13, true, 300, false}),
    [](const ::testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

// The inverse of a large matrix, its rows eliminated on the run's threads.
TEST(ThreadCount, InvertsAsOneThread) {
    for (std::int32_t m : {48, 100, 161}) {
        SCOPED_TRACE(m);
        std::mt19937_64 gen(static_cast<std::uint64_t>(m));
        std::normal_distribution<float> draw(0.0f, 1.0f);
        std::vector<float> re(static_cast<std::size_t>(m) * m), im(re.size());
        for (std::size_t q = 0; q < re.size(); ++q) {
            re[q] = draw(gen);
            im[q] = draw(gen);
        }
        // A zero and a NaN in the first column: rows that are skipped or spread the NaN.
        re[static_cast<std::size_t>(3 * m)] = im[static_cast<std::size_t>(3 * m)] = 0.0f;
        re[static_cast<std::size_t>(7 * m)] = kNaN;
        std::vector<std::uint32_t> one;
        for (int threads : {1, 2, 3, 7}) {
            set_work_thread_count(threads);
            OwnedMatrix a(m);
            OwnedMatrix b(m);
            std::copy(re.begin(), re.end(), a.a.re);
            std::copy(im.begin(), im.end(), a.a.im);
            invert_cplx_matrix(a.a, b.a, m);
            std::vector<std::uint32_t> got;
            for (std::size_t q = 0; q < re.size(); ++q) {
                got.push_back(bits(b.a.re[q]));
                got.push_back(bits(b.a.im[q]));
            }
            if (threads == 1)
                one = got;
            else
                EXPECT_TRUE(got == one) << threads << " threads";
        }
        set_work_thread_count(0);
    }
}

}  // namespace
}  // namespace optcomb::test
