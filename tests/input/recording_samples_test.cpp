// The samples of recordings decoded a block at a time: every datatype and
// byte order, several channels, headers between captures, the streams of a
// collection side by side, the frequency shift and the time stamps.
#include "input/recording_samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "input/frequency_shift.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::ScratchDir;

struct TypeCase {
    const char* datatype;
    int bytes;
    bool is_float;
    bool big_endian;
};

// A part's bytes in the file, and the single the text reading gives it.
std::string part_bytes(const TypeCase& t, double value) {
    unsigned char b[8] = {};
    if (t.is_float && t.bytes == 4) {
        const auto u = std::bit_cast<std::uint32_t>(static_cast<float>(value));
        std::memcpy(b, &u, 4);
    } else if (t.is_float) {
        const auto u = std::bit_cast<std::uint64_t>(value);
        std::memcpy(b, &u, 8);
    } else {
        const auto v = static_cast<std::int64_t>(value);
        std::memcpy(b, &v, static_cast<std::size_t>(t.bytes));  // little-endian host
    }
    std::string s(reinterpret_cast<const char*>(b), static_cast<std::size_t>(t.bytes));
    if (t.big_endian) s.assign(s.rbegin(), s.rend());
    return s;
}

float part_value(const TypeCase& t, double value) {
    if (t.is_float && t.bytes == 4) return static_cast<float>(value);
    if (t.is_float) return static_cast<float>(value);
    return static_cast<float>(static_cast<std::int64_t>(value));
}

// Values a part of the type can hold: within its range, with the integers of
// ci32 beyond 2^24 (rounded to single) and doubles between singles.
double draw(const TypeCase& t, std::mt19937_64& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    if (t.is_float) return t.bytes == 8 ? u(gen) * 1e3 : static_cast<float>(u(gen) * 10.0);
    const double range = t.bytes == 1 ? 127.0 : t.bytes == 2 ? 32767.0 : 2147483647.0;
    return static_cast<double>(static_cast<std::int64_t>(u(gen) * range));
}

const TypeCase kTypes[] = {
    {"cf32_le", 4, true, false},  {"cf32_be", 4, true, true},   {"cf64_le", 8, true, false},
    {"cf64_be", 8, true, true},   {"ci32_le", 4, false, false}, {"ci32_be", 4, false, true},
    {"ci16_le", 2, false, false}, {"ci16_be", 2, false, true},  {"ci8", 1, false, false},
};

// A recording of n instants of m channels of type t (with a header of 6 bytes
// before capture 2 at instant n / 2), and its expected singles.
struct Written {
    std::string meta;
    std::vector<float> re, im;
};

Written write_recording(const ScratchDir& dir, const std::string& base, const TypeCase& t,
                        std::int64_t n, std::int64_t m, std::uint64_t seed, bool header) {
    std::mt19937_64 gen(seed);
    Written w;
    std::string data;
    const std::int64_t split = n / 2;
    for (std::int64_t i = 0; i < n; ++i) {
        if (header && i == split) data += "HEADER";
        for (std::int64_t j = 0; j < m; ++j) {
            const double a = draw(t, gen);
            const double b = draw(t, gen);
            data += part_bytes(t, a);
            data += part_bytes(t, b);
            w.re.push_back(part_value(t, a));
            w.im.push_back(part_value(t, b));
        }
    }
    dir.write(base + ".sigmf-data", data);
    const std::string captures = header
                                     ? R"([{"core:sample_start": 0}, {"core:sample_start": )" +
                                           std::to_string(split) + R"(, "core:header_bytes": 6}])"
                                     : "[]";
    w.meta =
        dir.write(base + ".sigmf-meta",
                  R"({"global": {"core:datatype": ")" + std::string(t.datatype) +
                      R"(", "core:sample_rate": 8000, "core:num_channels": )" + std::to_string(m) +
                      R"(, "core:offset": 16}, "captures": )" + captures + "}");
    return w;
}

// Every block of a source decoded, in blocks of `step` instants.
void decode_all(const SampleSource& source, std::int64_t step, std::vector<float>& re,
                std::vector<float>& im) {
    const auto m = static_cast<std::size_t>(source.channel_count);
    re.assign(static_cast<std::size_t>(source.sample_count) * m, 0.0f);
    im.assign(re.size(), 0.0f);
    std::vector<float> room_re(static_cast<std::size_t>(step) * m), room_im(room_re.size());
    for (std::int64_t first = 0; first < source.sample_count; first += step) {
        const std::int64_t count = std::min(step, source.sample_count - first);
        const SampleBlock b =
            sample_block(source, first, count, BlockRoom{room_re.data(), room_im.data(), step});
        std::memcpy(re.data() + first * m, b.x_re, static_cast<std::size_t>(count) * m * 4);
        std::memcpy(im.data() + first * m, b.x_im, static_cast<std::size_t>(count) * m * 4);
    }
}

class RecordingSamplesByType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(RecordingSamplesByType, DecodeAsTheTextReadingGivesThem) {
    const TypeCase& t = GetParam();
    for (const std::int64_t m : {1, 2, 3, 5}) {
        for (const bool header : {false, true}) {
            SCOPED_TRACE(std::to_string(m) + (header ? " channels, header" : " channels"));
            ScratchDir dir;
            const Written w = write_recording(dir, "r", t, 301, m, 7 + m, header);
            RecordingLayout layout;
            ASSERT_EQ(read_recording_layout(w.meta, layout), "");
            RecordingSamples samples;
            ASSERT_EQ(map_recording(layout, 0.0, samples), "");
            std::vector<float> re, im;
            decode_all(recording_source(samples), 64, re, im);
            unmap_recording(samples);
            ASSERT_EQ(re.size(), w.re.size());
            for (std::size_t q = 0; q < re.size(); ++q) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(re[q]),
                          std::bit_cast<std::uint32_t>(w.re[q]))
                    << q;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(im[q]),
                          std::bit_cast<std::uint32_t>(w.im[q]))
                    << q;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, RecordingSamplesByType, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                             std::string name = info.param.datatype;
                             for (char& c : name)
                                 if (c == '_') c = 'X';
                             return name;
                         });

TEST(RecordingSamples, ShiftEachInstantByItsStamp) {
    ScratchDir dir;
    const Written w = write_recording(dir, "r", kTypes[0], 50, 2, 3, false);
    RecordingLayout layout;
    ASSERT_EQ(read_recording_layout(w.meta, layout), "");
    RecordingSamples samples;
    const double fc = 1500.0;
    ASSERT_EQ(map_recording(layout, fc, samples), "");
    std::vector<float> re, im;
    decode_all(recording_source(samples), 7, re, im);
    unmap_recording(samples);
    for (std::int64_t i = 0; i < 50; ++i) {
        // Stamp i is 0 + (16 + i) / 8000.
        const double t = recording_stamp(layout, i);
        EXPECT_EQ(t, 0.0 + static_cast<double>(16 + i) / 8000.0);
        const Rotation r = rotation_for(fc, t);
        for (std::int64_t j = 0; j < 2; ++j) {
            const auto q = static_cast<std::size_t>(i * 2 + j);
            float want_re, want_im;
            shift_sample(r, w.re[q], w.im[q], want_re, want_im);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(re[q]), std::bit_cast<std::uint32_t>(want_re));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(im[q]), std::bit_cast<std::uint32_t>(want_im));
        }
    }
    std::vector<double> stamps(10);
    recording_stamps(layout, 5, 10, stamps.data());
    for (int k = 0; k < 10; ++k) EXPECT_EQ(stamps[k], recording_stamp(layout, 5 + k));
}

TEST(RecordingSamples, JoinTheStreamsOfACollectionAsChannels) {
    ScratchDir dir;
    const Written a = write_recording(dir, "a", kTypes[2], 40, 2, 11, false);  // cf64_le
    const Written b = write_recording(dir, "b", kTypes[7], 40, 1, 12, true);   // ci16_be
    const std::string collection = dir.write(
        "c.sigmf-collection", R"({"collection": {"core:streams": [{"name": "a"}, ["b", "h"]]}})");
    RecordingLayout layout;
    ASSERT_EQ(read_recording_layout(collection, layout), "");
    ASSERT_EQ(layout.channels, 3);
    RecordingSamples samples;
    ASSERT_EQ(map_recording(layout, 0.0, samples), "");
    std::vector<float> re, im;
    decode_all(recording_source(samples), 9, re, im);
    unmap_recording(samples);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(re[i * 3], a.re[i * 2]);
        EXPECT_EQ(re[i * 3 + 1], a.re[i * 2 + 1]);
        EXPECT_EQ(re[i * 3 + 2], b.re[i]);
        EXPECT_EQ(im[i * 3 + 2], b.im[i]);
    }
}

TEST(RecordingSamples, TakeInfinitiesAndNaNsOfFloatingPartsAsTheShiftDoes) {
    ScratchDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float parts[] = {inf, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-45f};
    dir.write("r.sigmf-data", std::string(reinterpret_cast<const char*>(parts), sizeof parts));
    const std::string meta = dir.write(
        "r.sigmf-meta", R"({"global": {"core:datatype": "cf32_le", "core:sample_rate": 1}})");
    RecordingLayout layout;
    ASSERT_EQ(read_recording_layout(meta, layout), "");
    RecordingSamples samples;
    ASSERT_EQ(map_recording(layout, 0.0, samples), "");
    std::vector<float> re, im;
    decode_all(recording_source(samples), 4, re, im);
    unmap_recording(samples);
    // As the text reading would give them: the zero turn's products with a
    // part that is not finite spread NaNs to the other part.
    // (The parts are read back at run time: a compiler that folded the
    // products of constants would give another NaN than the processor.)
    for (int k = 0; k < 2; ++k) {
        volatile float part_re = parts[2 * k];
        volatile float part_im = parts[2 * k + 1];
        float want_re, want_im;
        shift_sample(Rotation{1.0f, -0.0f}, part_re, part_im, want_re, want_im);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(re[k]), std::bit_cast<std::uint32_t>(want_re)) << k;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(im[k]), std::bit_cast<std::uint32_t>(want_im)) << k;
    }
    EXPECT_EQ(re[0], inf);
}

}  // namespace
}  // namespace optcomb
