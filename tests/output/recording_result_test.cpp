// The SigMF result of a recording: its names, its metadata, and its samples
// as cf32_le, written a block at a time.
#include "output/recording_result.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capture_output.h"

namespace optcomb {
namespace {

using Json = nlohmann::json;

// The suffix is cut off and "_out" is put in its place, with any directory kept in front. A name
// that is nothing but the suffix leaves an empty stem, so the result is "_out" alone.
TEST(RecordingResultBase, DropsTheRecordingSuffixes) {
    EXPECT_EQ(recording_result_base("rec.sigmf-meta"), "rec_out");
    EXPECT_EQ(recording_result_base("dir/rec.sigmf-data"), "dir/rec_out");
    EXPECT_EQ(recording_result_base("array.sigmf-collection"), "array_out");
    EXPECT_EQ(recording_result_base(".sigmf-meta"), "_out");
}

// The facts of a run of two channels.
struct TwoChannelFacts {
    float mean_re[2] = {0.5f, -0.25f};
    float mean_im[2] = {0.1f, 3e-5f};
    // JSON has no number for this infinity or for the NaN in combined_mean_im, so both must come
    // out as null.
    float snr[2] = {39.26857f, std::numeric_limits<float>::infinity()};
    float w_re[2] = {1.0f, -0.1759551f};
    float w_im[2] = {0.0f, 0.1873177f};
    RecordingResultFacts facts;
    // Members are initialised in the order declared, so the arrays above hold their values before
    // this body runs. The facts are built on those arrays, so this object has to outlive their
    // use.
    explicit TwoChannelFacts(const std::string& input) {
        facts.input_name = input;
        facts.sample_rate = 2e6;
        facts.offset = 1000;
        facts.datetime = "2026-05-01T12:00:00.5Z";
        facts.has_frequency = true;
        facts.frequency = 915e6;
        facts.fc = 1500.0;
        facts.channels = 2;
        facts.means = CplxVector{2, mean_re, mean_im};
        facts.snr_db = snr;
        facts.norm_weights = CplxVector{2, w_re, w_im};
        facts.combined_mean_re = 0.01242657f;
        facts.combined_mean_im = std::numeric_limits<float>::quiet_NaN();
        facts.combined_snr_db = 40.49683f;
    }
};

TEST(RecordingResultMeta, HoldsTheInputsTimeAndTheRunsFigures) {
    const TwoChannelFacts f("rec.sigmf-meta");
    const std::string text = recording_result_meta(f.facts);
    // Checked on the text itself, since parsing skips trailing white space.
    ASSERT_EQ(text.back(), '\n');
    const Json meta = Json::parse(text);
    const Json& g = meta["global"];
    EXPECT_EQ(g["core:datatype"], "cf32_le");
    EXPECT_EQ(g["core:sample_rate"], 2e6);
    EXPECT_EQ(g["core:num_channels"], 1);
    EXPECT_EQ(g["core:offset"], 1000);
    EXPECT_EQ(g["optcomb:fc"], 1500.0);
    EXPECT_EQ(g["optcomb:channels"], 2);
    // Singles as the shortest texts that give them back.
    EXPECT_EQ(g["optcomb:channel_means"][1][1].dump(), "3e-05");
    // dump() writes the parsed double in its shortest form, so a single widened to double before
    // it was written would show extra digits here.
    EXPECT_EQ(g["optcomb:channel_snr_db"][0].dump(), "39.26857");
    EXPECT_TRUE(g["optcomb:channel_snr_db"][1].is_null()) << "not finite";
    EXPECT_EQ(g["optcomb:normalized_weights"][0], Json::array({1.0, 0.0}));
    EXPECT_EQ(g["optcomb:combined_mean"][0].dump(), "0.01242657");
    EXPECT_TRUE(g["optcomb:combined_mean"][1].is_null());
    EXPECT_EQ(g["optcomb:combined_snr_db"].dump(), "40.49683");
    const Json& capture = meta["captures"][0];
    EXPECT_EQ(capture["core:sample_start"], 0);
    EXPECT_EQ(capture["core:datetime"], "2026-05-01T12:00:00.5Z");
    // 915 MHz less the shift of 1500 Hz is 914998500 Hz.
    EXPECT_EQ(capture["core:frequency"], 915e6 - 1500.0) << "the centre moves with the shift";
    EXPECT_TRUE(meta["annotations"].is_array());
}

// The frequency keeps its 915e6, so the flag alone drops that key. The offset and the time have no
// flag: 0 and an empty string stand for not given.
TEST(RecordingResultMeta, LeavesOutWhatTheInputDoesNotGive) {
    TwoChannelFacts f("rec.sigmf-meta");
    f.facts.offset = 0;
    f.facts.datetime.clear();
    f.facts.has_frequency = false;
    const Json meta = Json::parse(recording_result_meta(f.facts));
    EXPECT_FALSE(meta["global"].contains("core:offset"));
    EXPECT_FALSE(meta["captures"][0].contains("core:datetime"));
    EXPECT_FALSE(meta["captures"][0].contains("core:frequency"));
}

using test::file_bytes;

TEST(RecordingResult, WritesTheSamplesAsCf32AndTheMetadataBeside) {
    // mkdtemp writes the chosen name over the Xs, so this must be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/optcomb_recording_result_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const TwoChannelFacts f(dir + "/rec.sigmf-meta");
    // More samples than the buffer holds, in blocks of a few thousand.
    std::vector<float> re(300000), im(re.size());
    // Both parts differ from sample to sample and are exact in a float, as i stays far below 2^24,
    // so the checks below can ask for equality.
    for (std::size_t i = 0; i < re.size(); ++i) {
        re[i] = static_cast<float>(i) * 0.5f;
        im[i] = -static_cast<float>(i);
    }
    const std::string console = test::capture_stdout([&] {
        open_recording_result(f.facts);
        for (std::size_t first = 0; first < re.size(); first += 4096) {
            // 300000 is 73 blocks of 4096 and 992 over, so the last call is a short one.
            const std::size_t count = std::min<std::size_t>(4096, re.size() - first);
            write_recording_samples(re.data() + first, im.data() + first, count);
        }
        close_recording_result();
    });
    EXPECT_EQ(console, "\r\nwriting " + dir + "/rec_out.sigmf-meta\r\n");
    const std::string data = file_bytes(dir + "/rec_out.sigmf-data");
    // Two floats of 4 bytes make a sample. The test stops here on a wrong size, which keeps the
    // memcpy below inside the data.
    ASSERT_EQ(data.size(), re.size() * 8);
    // 997 shares no factor with 4096, so the samples looked at fall at shifting places within the
    // blocks. The last, 299100, lies in the short final block.
    for (std::size_t i = 0; i < re.size(); i += 997) {
        float pair[2];
        std::memcpy(pair, data.data() + i * 8, 8);
        EXPECT_EQ(pair[0], re[i]) << i;
        EXPECT_EQ(pair[1], im[i]) << i;
    }
    EXPECT_EQ(file_bytes(dir + "/rec_out.sigmf-meta"), recording_result_meta(f.facts));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace optcomb
