// The zero turn of a whole record against the turn of each sample by the
// rotation 1 + (-0)i: every record width (groups of four, a pair, a single
// sample) and special values at every position of the record.  NaNs are the
// ones the field reading gives; the payload kept when two NaNs with different
// payloads meet is not fixed by the turn's formula.
#include "input/zero_turn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "bit_patterns.h"

namespace optcomb {
namespace {

using testing::bits_of;
using testing::float_from_bits;

const std::vector<float>& part_values() {
    static const std::vector<float> values = {0.0f,
                                              -0.0f,
                                              0.5f,
                                              -2.5f,
                                              0x1p-149f,
                                              -0x1p-149f,
                                              0x1.fffffep127f,
                                              -1.17549435e-38f,
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(),
                                              std::numeric_limits<float>::quiet_NaN(),
                                              -std::numeric_limits<float>::quiet_NaN()};
    return values;
}

void expect_as_each_sample_turns(const std::vector<float>& re, const std::vector<float>& im) {
    std::vector<float> got_re = re;
    std::vector<float> got_im = im;
    const std::int32_t m = static_cast<std::int32_t>(re.size());
    shift_by_zero_turn(got_re.data(), got_im.data(), m);
    for (std::int32_t j = 0; j < m; ++j) {
        float want_re;
        float want_im;
        shift_sample(Rotation{1.0f, -0.0f}, re[static_cast<std::size_t>(j)],
                     im[static_cast<std::size_t>(j)], want_re, want_im);
        const std::size_t k = static_cast<std::size_t>(j);
        EXPECT_EQ(bits_of(got_re[k]), bits_of(want_re))
            << "m " << m << " sample " << j << ": " << std::hex << bits_of(re[k]) << " "
            << bits_of(im[k]);
        EXPECT_EQ(bits_of(got_im[k]), bits_of(want_im))
            << "m " << m << " sample " << j << ": " << std::hex << bits_of(re[k]) << " "
            << bits_of(im[k]);
    }
}

TEST(ZeroTurn, EveryPairOfPartsAtEveryPositionOfEveryWidth) {
    const std::vector<float>& parts = part_values();
    for (std::int32_t m = 1; m <= 9; ++m) {
        for (std::int32_t at = 0; at < m; ++at) {
            for (float a : parts) {
                for (float b : parts) {
                    // Ordinary samples around the one under test.
                    std::vector<float> re(static_cast<std::size_t>(m), 0.25f);
                    std::vector<float> im(static_cast<std::size_t>(m), -0.75f);
                    re[static_cast<std::size_t>(at)] = a;
                    im[static_cast<std::size_t>(at)] = b;
                    expect_as_each_sample_turns(re, im);
                }
            }
        }
    }
}

// Finite parts of every kind, and now and then the infinities and NaNs that
// the field reading gives (the NaN of its floating conversion, either sign).
TEST(ZeroTurn, RandomBitPatterns) {
    const float specials[] = {
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(5);
    const auto part = [&]() {
        if (rng() % 8 == 0) return specials[rng() % 4];
        const std::uint32_t r = static_cast<std::uint32_t>(rng());
        // Exponent bits not all set: a finite value, zeros and subnormals included.
        const std::uint32_t exponent = (r >> 23 & 0xFFu) == 0xFFu ? r & ~(1u << 30) : r;
        return float_from_bits(rng() % 8 == 0 ? exponent & 0x807FFFFFu : exponent);
    };
    for (int round = 0; round < 20000; ++round) {
        const std::int32_t m = 1 + static_cast<std::int32_t>(rng() % 11);
        std::vector<float> re(static_cast<std::size_t>(m));
        std::vector<float> im(static_cast<std::size_t>(m));
        for (std::int32_t j = 0; j < m; ++j) {
            re[static_cast<std::size_t>(j)] = part();
            im[static_cast<std::size_t>(j)] = part();
        }
        expect_as_each_sample_turns(re, im);
    }
}

}  // namespace
}  // namespace optcomb
