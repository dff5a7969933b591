// The metadata of SigMF recordings and collections: the layouts read from
// well-formed ones, and one refusal naming the file and the field for each
// kind of malformed or unsupported one.
#include "input/recording_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::ScratchDir;

// A recording's metadata around the given global fields (and captures).
std::string meta_text(const std::string& global, const std::string& captures = "[]") {
    return R"({"global": {"core:version": "1.0.0")" + (global.empty() ? "" : ", " + global) +
           R"(}, "captures": )" + captures + R"(, "annotations": []})";
}

TEST(CaptureKind, FollowsTheSuffix) {
    EXPECT_EQ(capture_kind("a.sigmf-meta"), CaptureKind::recording);
    EXPECT_EQ(capture_kind("dir/a.sigmf-data"), CaptureKind::recording);
    EXPECT_EQ(capture_kind("a.sigmf-collection"), CaptureKind::collection);
    EXPECT_EQ(capture_kind("a.sigmf"), CaptureKind::text);
    EXPECT_EQ(capture_kind("a.sigmf-meta.txt"), CaptureKind::text);
    EXPECT_EQ(capture_kind("capture.txt"), CaptureKind::text);
    EXPECT_EQ(recording_meta_name("d/a.sigmf-data"), "d/a.sigmf-meta");
    EXPECT_EQ(recording_meta_name("d/a.sigmf-meta"), "d/a.sigmf-meta");
}

struct LayoutCase {
    const char* name;
    std::string global;
    std::string captures;
    std::size_t data_bytes;
    // Expected
    PartType part;
    bool big_endian;
    std::int64_t channels;
    std::int64_t samples;
    std::uint64_t offset;
    std::size_t segments;
};

class RecordingLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RecordingLayouts, AreReadFromTheMetadataAndTheDataSize) {
    const LayoutCase& c = GetParam();
    ScratchDir dir;
    dir.write("r.sigmf-meta", meta_text(c.global, c.captures));
    dir.write("r.sigmf-data", std::string(c.data_bytes, '\1'));
    RecordingLayout layout;
    // By either file's name.
    for (const char* name : {"r.sigmf-meta", "r.sigmf-data"}) {
        ASSERT_EQ(read_recording_layout(dir.path() + "/" + name, layout), "") << name;
        ASSERT_EQ(layout.streams.size(), 1u);
        const StreamLayout& s = layout.streams[0];
        EXPECT_EQ(s.part, c.part);
        EXPECT_EQ(s.big_endian, c.big_endian);
        EXPECT_EQ(layout.channels, c.channels);
        EXPECT_EQ(layout.samples, c.samples);
        EXPECT_EQ(layout.offset, c.offset);
        EXPECT_EQ(s.segments.size(), c.segments);
        EXPECT_EQ(layout.sample_rate, 2e6);
        EXPECT_EQ(s.data_path, dir.path() + "/r.sigmf-data");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RecordingLayouts,
    ::testing::Values(
        LayoutCase{"cf32le", R"("core:datatype": "cf32_le", "core:sample_rate": 2000000)", "[]", 80,
                   PartType::f32, false, 1, 10, 0, 1},
        LayoutCase{"cf64be_three_channels",
                   R"("core:datatype": "cf64_be", "core:sample_rate": 2e6, "core:num_channels": 3)",
                   "[]", 48 * 5, PartType::f64, true, 3, 5, 0, 1},
        LayoutCase{"ci8_offset_and_trailing",
                   R"("core:datatype": "ci8", "core:sample_rate": 2e6, "core:offset": 1000,
                      "core:trailing_bytes": 3)",
                   "[]", 2 * 7 + 3, PartType::i8, false, 1, 7, 1000, 1},
        LayoutCase{"ci16le_header_bytes", R"("core:datatype": "ci16_le", "core:sample_rate": 2e6)",
                   R"([{"core:sample_start": 0, "core:header_bytes": 12}])", 12 + 4 * 9,
                   PartType::i16, false, 1, 9, 0, 1},
        LayoutCase{"ci32be_headers_of_two_captures",
                   R"("core:datatype": "ci32_be", "core:sample_rate": 2e6, "core:num_channels": 2)",
                   R"([{"core:sample_start": 0, "core:header_bytes": 8},
                       {"core:sample_start": 4, "core:header_bytes": 16}])",
                   8 + 16 + 16 * 6, PartType::i32, true, 2, 6, 0, 2},
        LayoutCase{"first_capture_later", R"("core:datatype": "cf32_le", "core:sample_rate": 2e6)",
                   R"([{"core:sample_start": 3, "core:header_bytes": 4}])", 4 + 8 * 5,
                   PartType::f32, false, 1, 5, 0, 2}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string meta;  // the metadata file's text
    std::size_t data_bytes;
    bool has_data;
    const char* file;     // the file the refusal names: "meta" or "data"
    const char* mention;  // a part of the refusal's text
};

class RecordingRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RecordingRefusals, NameTheFileAndTheField) {
    const RefusalCase& c = GetParam();
    ScratchDir dir;
    const std::string meta = dir.write("r.sigmf-meta", c.meta);
    const std::string data = dir.path() + "/r.sigmf-data";
    if (c.has_data) dir.write("r.sigmf-data", std::string(c.data_bytes, '\0'));
    RecordingLayout layout;
    const std::string refused = read_recording_layout(meta, layout);
    const std::string& file = std::string(c.file) == "meta" ? meta : data;
    ASSERT_EQ(refused.substr(0, file.size() + 2), file + ": ") << refused;
    EXPECT_NE(refused.find(c.mention), std::string::npos) << refused;
    EXPECT_EQ(refused.find('\n'), std::string::npos) << "one line";
}

const std::string kGood = R"("core:datatype": "cf32_le", "core:sample_rate": 1000)";

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordingRefusals,
    ::testing::Values(
        RefusalCase{"not_json", "{\"global\": ", 8, true, "meta", "not JSON"},
        RefusalCase{"no_global", "[1, 2]", 8, true, "meta", "\"global\""},
        RefusalCase{"deeply_nested_and_cut", std::string(100000, '['), 8, true, "meta", "not JSON"},
        RefusalCase{"deeply_nested",
                    "{\"global\": " + std::string(100000, '[') + std::string(100000, ']') + "}", 8,
                    true, "meta", "\"global\""},
        RefusalCase{"no_datatype", meta_text(R"("core:sample_rate": 1000)"), 8, true, "meta",
                    "core:datatype missing"},
        RefusalCase{"unsigned_type", meta_text(R"("core:datatype": "cu8", "core:sample_rate": 1)"),
                    8, true, "meta", "\"cu8\" is not supported"},
        RefusalCase{"real_type", meta_text(R"("core:datatype": "rf32_le", "core:sample_rate": 1)"),
                    8, true, "meta", "\"rf32_le\" is not supported"},
        RefusalCase{"ci8_with_order",
                    meta_text(R"("core:datatype": "ci8_le", "core:sample_rate": 1)"), 8, true,
                    "meta", "not supported"},
        RefusalCase{"no_rate", meta_text(R"("core:datatype": "cf32_le")"), 8, true, "meta",
                    "core:sample_rate missing"},
        RefusalCase{"zero_rate", meta_text(R"("core:datatype": "cf32_le", "core:sample_rate": 0)"),
                    8, true, "meta", "core:sample_rate must be a positive number"},
        RefusalCase{"text_rate",
                    meta_text(R"("core:datatype": "cf32_le", "core:sample_rate": "fast")"), 8, true,
                    "meta", "core:sample_rate must be a positive number"},
        RefusalCase{"tiny_rate",
                    meta_text(R"("core:datatype": "cf32_le", "core:sample_rate": 1e-310)"), 8, true,
                    "meta", "overflow"},
        RefusalCase{"no_channels", meta_text(kGood + R"(, "core:num_channels": 0)"), 8, true,
                    "meta", "core:num_channels must be a whole number of at least 1"},
        RefusalCase{"offset_not_whole", meta_text(kGood + R"(, "core:offset": 1e29)"), 8, true,
                    "meta", "core:offset must be a whole number"},
        RefusalCase{"offset_too_far", meta_text(kGood + R"(, "core:offset": 18014398509481984)"), 8,
                    true, "meta", "core:offset"},
        RefusalCase{"dataset_not_a_name", meta_text(kGood + R"(, "core:dataset": 5)"), 8, true,
                    "meta", "core:dataset must be a file name"},
        RefusalCase{"metadata_only", meta_text(kGood + R"(, "core:metadata_only": true)"), 8, true,
                    "meta", "core:metadata_only"},
        RefusalCase{"captures_not_a_list", meta_text(kGood, "{}"), 8, true, "meta", "captures"},
        RefusalCase{"negative_header", meta_text(kGood, R"([{"core:header_bytes": -1}])"), 8, true,
                    "meta", "capture 1 core:header_bytes"},
        RefusalCase{"captures_out_of_order",
                    meta_text(kGood, R"([{"core:sample_start": 2}, {"core:sample_start": 1}])"), 80,
                    true, "meta", "capture 2 core:sample_start"},
        RefusalCase{"capture_beyond_data", meta_text(kGood, R"([{"core:sample_start": 20}])"), 80,
                    true, "meta", "beyond the 10 samples"},
        RefusalCase{"data_missing", meta_text(kGood), 0, false, "data", "cannot open"},
        RefusalCase{"data_empty", meta_text(kGood), 0, true, "data", "do not fit"},
        RefusalCase{"data_not_whole_samples", meta_text(kGood), 81, true, "data", "do not fit"},
        RefusalCase{"header_beyond_data", meta_text(kGood, R"([{"core:header_bytes": 100}])"), 80,
                    true, "data", "do not fit"},
        RefusalCase{"trailing_beyond_data", meta_text(kGood + R"(, "core:trailing_bytes": 80)"), 80,
                    true, "data", "do not fit"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(RecordingRefusals, NameAGitLfsPointer) {
    ScratchDir dir;
    const std::string meta = dir.write("r.sigmf-meta", meta_text(kGood));
    // 128 bytes: a whole number of samples, as a pointer's text may happen to be.
    std::string pointer =
        "version https://git-lfs.github.com/v1\n"
        "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
        "size 1234\n";
    pointer.resize(128, '\n');
    const std::string data = dir.write("r.sigmf-data", pointer);
    RecordingLayout layout;
    const std::string refused = read_recording_layout(meta, layout);
    EXPECT_EQ(refused.rfind(data + ": ", 0), 0u) << refused;
    EXPECT_NE(refused.find("Git LFS pointer"), std::string::npos) << refused;
}

TEST(RecordingLayouts, TakeTheDatasetOfAnotherName) {
    ScratchDir dir;
    const std::string meta =
        dir.write("r.sigmf-meta", meta_text(kGood + R"(, "core:dataset": "raw.cfile")"));
    dir.write("raw.cfile", std::string(8 * 6, '\0'));
    RecordingLayout layout;
    ASSERT_EQ(read_recording_layout(meta, layout), "");
    EXPECT_EQ(layout.streams[0].data_path, dir.path() + "/raw.cfile");
    EXPECT_EQ(layout.samples, 6);
}

TEST(RecordingLayouts, KeepTheFirstCapturesTimeAndFrequency) {
    ScratchDir dir;
    const std::string meta = dir.write(
        "r.sigmf-meta",
        meta_text(kGood, R"([{"core:sample_start": 0, "core:datetime": "2026-05-01T12:00:00Z",
                              "core:frequency": 915e6}])"));
    dir.write("r.sigmf-data", std::string(8, '\0'));
    RecordingLayout layout;
    ASSERT_EQ(read_recording_layout(meta, layout), "");
    EXPECT_EQ(layout.streams[0].datetime, "2026-05-01T12:00:00Z");
    EXPECT_TRUE(layout.streams[0].has_frequency);
    EXPECT_EQ(layout.streams[0].frequency, 915e6);
}

// A collection's streams become its channels in their listed order; they
// must share their rate and length.
TEST(CollectionLayouts, JoinTheChannelsOfTheirStreams) {
    ScratchDir dir;
    dir.write("a.sigmf-meta", meta_text(kGood + R"(, "core:num_channels": 2)"));
    dir.write("a.sigmf-data", std::string(16 * 5, '\0'));
    dir.write("b.sigmf-meta", meta_text(R"("core:datatype": "ci16_le", "core:sample_rate": 1e3)"));
    dir.write("b.sigmf-data", std::string(4 * 5, '\0'));
    const std::string collection = dir.write(
        "c.sigmf-collection",
        R"({"collection": {"core:version": "1.0.0", "core:streams": [{"name": "a", "hash": "x"},
                                                                     {"name": "b", "hash": "y"}]}})");
    RecordingLayout layout;
    ASSERT_EQ(read_recording_layout(collection, layout), "");
    EXPECT_TRUE(layout.collection);
    ASSERT_EQ(layout.streams.size(), 2u);
    EXPECT_EQ(layout.channels, 3);
    EXPECT_EQ(layout.samples, 5);
    EXPECT_EQ(layout.streams[1].part, PartType::i16);
}

TEST(CollectionLayouts, RefuseStreamsThatDiffer) {
    struct Case {
        const char* b_global;
        std::size_t b_bytes;
    };
    for (const Case& c : {Case{R"("core:datatype": "cf32_le", "core:sample_rate": 2000)", 40},
                          Case{R"("core:datatype": "cf32_le", "core:sample_rate": 1000)", 48}}) {
        ScratchDir dir;
        dir.write("a.sigmf-meta", meta_text(kGood));
        dir.write("a.sigmf-data", std::string(40, '\0'));
        const std::string b = dir.write("b.sigmf-meta", meta_text(c.b_global));
        dir.write("b.sigmf-data", std::string(c.b_bytes, '\0'));
        const std::string collection =
            dir.write("c.sigmf-collection",
                      R"({"collection": {"core:streams": [{"name": "a"}, {"name": "b"}]}})");
        RecordingLayout layout;
        const std::string refused = read_recording_layout(collection, layout);
        EXPECT_EQ(refused.rfind(collection + ": ", 0), 0u) << refused;
        EXPECT_NE(refused.find(b), std::string::npos) << refused;
    }
    ScratchDir dir;
    const std::string collection =
        dir.write("c.sigmf-collection", R"({"collection": {"core:streams": []}})");
    RecordingLayout layout;
    EXPECT_NE(read_recording_layout(collection, layout).find("core:streams"), std::string::npos);
}

}  // namespace
}  // namespace optcomb
