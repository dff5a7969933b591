// A capture handed out a block of instants at a time gives the statistics and
// the combined signal's mean and SNR of the same capture held whole, bit for
// bit, short sums and long ones, whatever the size of the decoded blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "combine_fixture.h"
#include "numeric/sample_source.h"

namespace optcomb::test {
namespace {

// The decoder of a capture that is in fact held whole: copies its planes.

struct DecodedCase {
    std::int32_t n;
    std::int32_t m;
    std::int64_t decode_instants;  // 0: the default for M
};

class DecodedSource : public ::testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedSource, GivesTheValuesOfThePlanes) {
    const DecodedCase& c = GetParam();
    NoisyPlanes planes = noisy_tone_planes(c.n, c.m, static_cast<std::uint64_t>(c.n) * 7 + c.m);
    std::vector<float>& re = planes.re;
    std::vector<float>& im = planes.im;
    SampleSet set;
    set.sample_count = c.n;
    set.channel_count = c.m;
    set.x_re = re.data();
    set.x_im = im.data();
    const SampleSource decoded = decoded_source(set, c.decode_instants);

    OwnedStats whole(planes_source(set));
    OwnedStats blocks(decoded);
    const std::size_t mm = static_cast<std::size_t>(c.m) * c.m;
    for (std::int32_t j = 0; j < c.m; ++j) {
        ASSERT_TRUE(same_float(whole.s.mean.re[j], blocks.s.mean.re[j])) << "mean " << j;
        ASSERT_TRUE(same_float(whole.s.mean.im[j], blocks.s.mean.im[j])) << "mean " << j;
        ASSERT_TRUE(same_float(whole.s.snr_db[j], blocks.s.snr_db[j])) << "snr " << j;
    }
    for (std::size_t q = 0; q < mm; ++q) {
        ASSERT_TRUE(same_float(whole.s.noise_cov.re[q], blocks.s.noise_cov.re[q])) << q;
        ASSERT_TRUE(same_float(whole.s.noise_cov.im[q], blocks.s.noise_cov.im[q])) << q;
    }

    // The combined signal: stored apart from the planes, and made anew for
    // each pass over the decoded capture.
    OwnedResult stored(c.m);
    OwnedResult anew(c.m);
    for (std::int32_t j = 0; j < c.m; ++j) {
        for (OwnedResult* r : {&stored, &anew}) {
            r->r.norm_weights.re[j] = j == 0 ? 1.0f : 0.25f * static_cast<float>(j);
            r->r.norm_weights.im[j] = j == 0 ? 0.0f : -0.125f;
        }
    }
    combine_channels_apart(set, stored.r);
    combine_channels(decoded, anew.r, CplxVector{});
    EXPECT_TRUE(same_float(stored.r.combined_mean_re, anew.r.combined_mean_re));
    EXPECT_TRUE(same_float(stored.r.combined_mean_im, anew.r.combined_mean_im));
    EXPECT_TRUE(same_float(stored.r.combined_snr_db, anew.r.combined_snr_db));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DecodedSource,
    ::testing::Values(DecodedCase{5000, 1, 0}, DecodedCase{5000, 2, 777}, DecodedCase{5000, 3, 0},
                      DecodedCase{3000, 5, 1000}, DecodedCase{2000, 13, 300},
                      DecodedCase{300, 200, 0},
                      // Long sums, the blocks of 4096 instants decoded in parts.
                      DecodedCase{(1 << 20) + 3000, 1, 1000}, DecodedCase{(1 << 20) + 3000, 2, 0},
                      DecodedCase{(1 << 20) + 3000, 3, 1000}),
    [](const ::testing::TestParamInfo<DecodedCase>& info) {
        std::string name = "N";
        name += std::to_string(info.param.n);
        name += "M";
        name += std::to_string(info.param.m);
        if (info.param.decode_instants > 0) {
            name += "By";
            name += std::to_string(info.param.decode_instants);
        }
        return name;
    });

}  // namespace
}  // namespace optcomb::test
