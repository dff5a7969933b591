// The mirrored covariance sums must equal the element-by-element sums bit for
// bit, zero signs and special values included (the diagonal's imaginary parts
// aside, which the statistics clear).
#include "combine/covariance_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "combine/few_channel_sums.h"
#include "combine_fixture.h"

namespace optcomb {
namespace {

using testing::bits_of;

// Samples drawn from a small pool so that equal values, zeros of both signs,
// infinities and (when asked) NaNs meet often.
float draw(std::mt19937& rng, bool with_nan) {
    const float inf = std::numeric_limits<float>::infinity();
    const float pool[] = {0.0f,   -0.0f,     1.0f,  -1.0f, 0.5f, 3.0f,
                          1e-30f, -2.5e-20f, 1e30f, inf,   -inf};
    const int pick = static_cast<int>(rng() % 24);
    if (pick < 11) return pool[pick];
    if (with_nan && pick == 11) return std::numeric_limits<float>::quiet_NaN();
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    return u(rng);
}

struct Shape {
    int n;
    int m;
    bool special;
    bool with_nan;
};

// Samples and means of one round of a shape, over a sample set.
struct RandomCase {
    std::vector<float> xr, xi, mre, mim;
    SampleSet s;

    RandomCase(const Shape& shape, std::mt19937& rng) {
        const std::size_t nm = static_cast<std::size_t>(shape.n) * shape.m;
        xr.resize(nm);
        xi.resize(nm);
        mre.resize(static_cast<std::size_t>(shape.m));
        mim.resize(mre.size());
        std::normal_distribution<float> noise(0.0f, 1.0f);
        for (std::size_t q = 0; q < nm; ++q) {
            xr[q] = shape.special ? draw(rng, shape.with_nan) : noise(rng);
            xi[q] = shape.special ? draw(rng, shape.with_nan) : noise(rng);
        }
        for (int j = 0; j < shape.m; ++j) {
            mre[j] = shape.special ? draw(rng, false) : noise(rng) * 0.1f;
            mim[j] = shape.special ? draw(rng, false) : noise(rng) * 0.1f;
        }
        s.sample_count = shape.n;
        s.channel_count = shape.m;
        s.x_re = xr.data();
        s.x_im = xi.data();
    }
};

// Both ways of the covariance sums where the processor has AVX2 and it
// serves (3 to 11 channels), else the baseline alone.
std::vector<bool> avx2_choices(int m) {
    if (m < 3 || m > 11) return {true};
    return {true, false};
}

class MirroredSums : public ::testing::TestWithParam<Shape> {};

TEST_P(MirroredSums, EqualTheFullSums) {
    const Shape& shape = GetParam();
    std::mt19937 rng(static_cast<unsigned>(shape.n * 131 + shape.m));
    for (int round = 0; round < 200; ++round) {
        const RandomCase c(shape, rng);
        const std::size_t mm = static_cast<std::size_t>(shape.m) * shape.m;
        std::vector<float> full_re(mm), full_im(mm), quick_re(mm), quick_im(mm);
        covariance_sums_full(planes_source(c.s), c.mre.data(), c.mim.data(), full_re.data(),
                             full_im.data());
        for (const bool avx2 : avx2_choices(shape.m)) {
            allow_avx2_covariance_sums(avx2);
            std::fill(quick_re.begin(), quick_re.end(), 0.0f);
            std::fill(quick_im.begin(), quick_im.end(), 0.0f);
            covariance_sums(planes_source(c.s), c.mre.data(), c.mim.data(), quick_re.data(),
                            quick_im.data());
            allow_avx2_covariance_sums(true);
            for (int j = 0; j < shape.m; ++j) {
                for (int k = 0; k < shape.m; ++k) {
                    const std::size_t q = static_cast<std::size_t>(j) * shape.m + k;
                    ASSERT_EQ(bits_of(quick_re[q]), bits_of(full_re[q]))
                        << "re " << j << "," << k << (avx2 ? "" : " baseline");
                    if (j != k) {
                        ASSERT_EQ(bits_of(quick_im[q]), bits_of(full_im[q]))
                            << "im " << j << "," << k << (avx2 ? "" : " baseline");
                    }
                }
            }
        }
    }
}

std::string shape_name(const ::testing::TestParamInfo<Shape>& info) {
    std::string name = "N";
    name += std::to_string(info.param.n);
    name += "M";
    name += std::to_string(info.param.m);
    name += info.param.special ? (info.param.with_nan ? "WithNaN" : "Special") : "Noise";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, MirroredSums,
                         ::testing::Values(Shape{50, 1, false, false}, Shape{50, 2, false, false},
                                           Shape{50, 3, false, false}, Shape{40, 4, false, false},
                                           Shape{30, 7, false, false}, Shape{20, 2, true, false},
                                           Shape{20, 3, true, false}, Shape{12, 5, true, false},
                                           Shape{12, 2, true, true}, Shape{12, 6, true, true},
                                           Shape{20, 8, true, true}, Shape{20, 11, true, false},
                                           // Blocks of instants and odd rows in the wide sums.
                                           Shape{300, 9, false, false},
                                           Shape{40, 130, false, false}, Shape{30, 33, true, false},
                                           Shape{20, 17, true, true}),
                         shape_name);

// The long sums' totals (double sums of blocks of instants, the blocks added
// in the extended type) by the quicker sums against the element-by-element
// totals, bit for bit; the shapes cross block boundaries.
class MirroredTotals : public ::testing::TestWithParam<Shape> {};

TEST_P(MirroredTotals, EqualTheFullTotals) {
    const Shape& shape = GetParam();
    std::mt19937 rng(static_cast<unsigned>(shape.n * 17 + shape.m));
    for (int round = 0; round < 3; ++round) {
        const RandomCase c(shape, rng);
        const std::size_t mm = static_cast<std::size_t>(shape.m) * shape.m;
        std::vector<Ext> full_re(mm), full_im(mm), quick_re(mm), quick_im(mm);
        covariance_totals_full(planes_source(c.s), c.mre.data(), c.mim.data(), full_re.data(),
                               full_im.data());
        for (const bool avx2 : avx2_choices(shape.m)) {
            allow_avx2_covariance_sums(avx2);
            std::fill(quick_re.begin(), quick_re.end(), Ext(0));
            std::fill(quick_im.begin(), quick_im.end(), Ext(0));
            covariance_totals(planes_source(c.s), c.mre.data(), c.mim.data(), quick_re.data(),
                              quick_im.data());
            allow_avx2_covariance_sums(true);
            for (int j = 0; j < shape.m; ++j) {
                for (int k = 0; k < shape.m; ++k) {
                    const std::size_t q = static_cast<std::size_t>(j) * shape.m + k;
                    ASSERT_TRUE(test::same_ext(full_re[q], quick_re[q]))
                        << "re " << j << "," << k << (avx2 ? "" : " baseline");
                    if (j != k) {
                        ASSERT_TRUE(test::same_ext(full_im[q], quick_im[q]))
                            << "im " << j << "," << k << (avx2 ? "" : " baseline");
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MirroredTotals,
                         ::testing::Values(Shape{9000, 1, false, false},
                                           Shape{9000, 2, false, false}, Shape{9000, 2, true, true},
                                           Shape{8300, 3, false, false},
                                           Shape{8300, 5, true, false}, Shape{8300, 8, true, true},
                                           Shape{4500, 11, false, false},
                                           Shape{4200, 13, false, false},
                                           Shape{4200, 17, true, true}),
                         shape_name);

// The long totals of a sample set by the quicker sums equal the
// element-by-element ones (both parts of the off-diagonal elements, the
// diagonal's real parts).
void expect_totals_as_the_formula(const SampleSet& s, const float* mre, const float* mim) {
    const std::size_t mm = static_cast<std::size_t>(s.channel_count) * s.channel_count;
    std::vector<Ext> full_re(mm), full_im(mm), quick_re(mm), quick_im(mm);
    covariance_totals_full(planes_source(s), mre, mim, full_re.data(), full_im.data());
    covariance_totals(planes_source(s), mre, mim, quick_re.data(), quick_im.data());
    for (std::size_t q = 0; q < mm; ++q) {
        EXPECT_TRUE(test::same_ext(full_re[q], quick_re[q])) << "long re " << q;
        if (q % (static_cast<std::size_t>(s.channel_count) + 1) != 0) {
            EXPECT_TRUE(test::same_ext(full_im[q], quick_im[q])) << "long im " << q;
        }
    }
}

// One instant of two channels around zero means whose upper elements, rounded
// once to double, land on a midpoint between two singles (or, below 2^-126,
// between two subnormal singles) while the exact value lies just off it: the
// double arithmetic alone rounds these the other way.
struct HazardInstant {
    const char* what;
    float xr0, xi0, xr1, xi1;
};

const HazardInstant kHazardInstants[] = {
    {"squares on a midpoint", std::bit_cast<float>(0x3fae2b93u), std::bit_cast<float>(0x38113ca4u),
     0.5f, 0.25f},
    {"squares on a midpoint", std::bit_cast<float>(0x3fcb7a79u), std::bit_cast<float>(0x38484a07u),
     0.75f, -0.125f},
    {"squares on a midpoint", std::bit_cast<float>(0x3fa29596u), std::bit_cast<float>(0x36deb5e9u),
     -1.5f, 2.0f},
    {"subnormal midpoint", 0x1p-105f, 0x1p-75f, 0x3p-75f, 0x1p-105f},
};

// The four upper elements each rounded once from double, as if no check.
std::vector<float> plain_double_elements(const HazardInstant& h) {
    const double a0 = h.xr0, b0 = h.xi0, a1 = h.xr1, b1 = h.xi1;
    return {static_cast<float>(a0 * a0 + b0 * b0), static_cast<float>(a1 * a1 + b1 * b1),
            static_cast<float>(a1 * a0 + b1 * b0), static_cast<float>(a1 * b0 - b1 * a0)};
}

TEST(TwoChannelSums, ElementsNearMidpointsRoundAsTheFormula) {
    for (const HazardInstant& h : kHazardInstants) {
        SCOPED_TRACE(h.what);
        float xr[] = {h.xr0, h.xr1};
        float xi[] = {h.xi0, h.xi1};
        const float means[] = {0.0f, 0.0f};
        SampleSet s;
        s.sample_count = 1;
        s.channel_count = 2;
        s.x_re = xr;
        s.x_im = xi;
        float full_re[4] = {}, full_im[4] = {}, quick_re[4] = {}, quick_im[4] = {};
        covariance_sums_full(planes_source(s), means, means, full_re, full_im);
        covariance_sums(planes_source(s), means, means, quick_re, quick_im);
        const std::vector<float> plain = plain_double_elements(h);
        const float formula[] = {full_re[0], full_re[3], full_re[1], full_im[1]};
        bool hazard = false;
        for (int e = 0; e < 4; ++e) hazard |= bits_of(plain[e]) != bits_of(formula[e]);
        ASSERT_TRUE(hazard) << "no element of this instant rounds differently in double";
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(bits_of(quick_re[q]), bits_of(full_re[q])) << "re " << q;
            if (q == 1 || q == 2) {
                EXPECT_EQ(bits_of(quick_im[q]), bits_of(full_im[q])) << "im " << q;
            }
        }
        expect_totals_as_the_formula(s, means, means);
    }
}

// M channels around zero means, channels 1 and 2 alike: the element (1, 2) is
// (1 + 2^-12)^2 + 2^-60 = 1 + 2^-11 + 2^-24 + 2^-60, just above the midpoint
// 1 + 2^-11 + 2^-24 between two singles.  The extended formula keeps the
// 2^-60 and rounds up; rounded to double first, the element would sit on the
// midpoint and round to the even single below.  For the sums of few channels
// (3 to 11) and the wide ones (12 on), the element first in a pair of its row
// and last alone in it.
class ChannelSumsNearAMidpoint : public ::testing::TestWithParam<int> {};

TEST_P(ChannelSumsNearAMidpoint, RoundAsTheFormula) {
    const int m = GetParam();
    const float one_up = 1.0f + 0x1p-12f;
    std::vector<float> xr(static_cast<std::size_t>(m)), xi(xr.size());
    xr[1] = xr[2] = one_up;
    xi[1] = xi[2] = -0x1p-30f;
    for (int j = 0; j < m; ++j) {
        if (j == 1 || j == 2) continue;
        xr[j] = 0.5f * static_cast<float>(j + 1);
        xi[j] = 0.25f - static_cast<float>(j);
    }
    const std::vector<float> means(xr.size());
    SampleSet s;
    s.sample_count = 1;
    s.channel_count = m;
    s.x_re = xr.data();
    s.x_im = xi.data();
    const std::size_t mm = static_cast<std::size_t>(m) * m;
    std::vector<float> full_re(mm), full_im(mm), quick_re(mm), quick_im(mm);
    covariance_sums_full(planes_source(s), means.data(), means.data(), full_re.data(),
                         full_im.data());
    covariance_sums(planes_source(s), means.data(), means.data(), quick_re.data(), quick_im.data());
    const double a = one_up;
    const double b = -0x1p-30;
    const float plain = static_cast<float>(a * a - (-b) * b);  // c a - d b, d = -b
    ASSERT_NE(bits_of(plain), bits_of(full_re[static_cast<std::size_t>(m) + 2]))
        << "the element rounds alike in double";
    for (std::size_t q = 0; q < mm; ++q) {
        EXPECT_EQ(bits_of(quick_re[q]), bits_of(full_re[q])) << "re " << q;
        if (q % (static_cast<std::size_t>(m) + 1) != 0) {
            EXPECT_EQ(bits_of(quick_im[q]), bits_of(full_im[q])) << "im " << q;
        }
    }
    expect_totals_as_the_formula(s, means.data(), means.data());
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, ChannelSumsNearAMidpoint,
                         ::testing::Values(3, 4, 5, 8, 11, 12, 13),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = "M";
                             name += std::to_string(info.param);
                             return name;
                         });

}  // namespace
}  // namespace optcomb
