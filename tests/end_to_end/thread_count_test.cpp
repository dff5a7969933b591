// Whole runs give the same bytes at any thread count: the report, the
// status and every byte of the result at 2 and 7 threads are those of one
// thread, on captures large enough that every stage cuts its work: long
// sums, many blocks of result lines, wide covariance rows, long lines read in
// slices, a recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_tool.h"

namespace optcomb::testing {
namespace {

namespace fs = std::filesystem;

// A text capture of n lines and m channels: stamps by a step of 1e-4, with
// a few that leave it, and samples of a noisy tone in six decimals.
std::string text_capture(std::int64_t n, int m, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(12 + 20 * m));
    char field[64];
    for (std::int64_t i = 0; i < n; ++i) {
        const double t =
            i % 997 == 500 ? static_cast<double>(i) * 1e-4 + 3e-9 : static_cast<double>(i) * 1e-4;
        std::snprintf(field, sizeof field, "%.9g", t);
        text += field;
        for (int j = 0; j < m; ++j) {
            std::snprintf(field, sizeof field, " %.6f %.6f", 1.0 / (1 + j) + noise(gen),
                          -0.5 / (1 + j) + noise(gen));
            text += field;
        }
        text += '\n';
    }
    return text;
}

// A cf32_le recording of n instants and m channels.
std::string recording_samples(std::int64_t n, int m, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::string bytes(static_cast<std::size_t>(n) * static_cast<std::size_t>(m) * 8, '\0');
    float* out = reinterpret_cast<float*>(bytes.data());
    for (std::int64_t q = 0; q < n * m; ++q) {
        out[2 * q] = 1.0f + noise(gen);
        out[2 * q + 1] = noise(gen);
    }
    return bytes;
}

struct WholeRunCase {
    const char* name;
    const char* input;   // the name the run is given
    const char* result;  // the result file it writes
    bool recording;
    std::int64_t n;
    int m;
    const char* fc;  // "" for none
};

void PrintTo(const WholeRunCase& c, std::ostream* os) {
    *os << c.name;
}

class ThreadCountRun : public ::testing::TestWithParam<WholeRunCase> {};

TEST_P(ThreadCountRun, GivesTheBytesOfOneThread) {
    const WholeRunCase& c = GetParam();
    const fs::path dir = fresh_dir(std::string("threads_") + c.name);
    if (c.recording) {
        write_file(dir / "rec.sigmf-meta",
                   R"({"global": {"core:datatype": "cf32_le", "core:sample_rate": 8000, )"
                   R"("core:version": "1.0.0", "core:num_channels": )" +
                       std::to_string(c.m) + R"(}, "captures": [], "annotations": []})");
        write_file(dir / "rec.sigmf-data", recording_samples(c.n, c.m, 5));
    } else {
        write_file(dir / c.input, text_capture(c.n, c.m, 7));
    }
    std::vector<std::string> args = {c.input};
    if (*c.fc != '\0') args.push_back(c.fc);
    RunSetup one;
    one.threads = 1;
    const ToolRun first = run_tool(dir, args, one);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string first_result = read_file(dir / c.result);
    ASSERT_FALSE(first_result.empty());
    for (int threads : {2, 7}) {
        SCOPED_TRACE(threads);
        fs::remove(dir / c.result);
        RunSetup setup;
        setup.threads = threads;
        const ToolRun run = run_tool(dir, args, setup);
        EXPECT_EQ(run.status, first.status);
        EXPECT_EQ(run.out, first.out);
        EXPECT_EQ(run.err, first.err);
        EXPECT_TRUE(read_file(dir / c.result) == first_result) << c.result << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Captures, ThreadCountRun,
    ::testing::Values(
        WholeRunCase{"Text", "cap.txt", "cap_out.txt", false, 60000, 3, ""},
        WholeRunCase{"TextShifted", "cap.txt", "cap_out.txt", false, 60000, 2, "fc=1500"},
        WholeRunCase{"TextLongSums", "cap.txt", "cap_out.txt", false, (1 << 20) + 3000, 1, ""},
        WholeRunCase{"TextWide", "cap.txt", "cap_out.txt", false, 600, 40, "fc=100"},
        // Lines of about 3 KB, longer than the quick readings of short lines take.
        WholeRunCase{"TextLongLines", "cap.txt", "cap_out.txt", false, 1100, 150, ""},
        WholeRunCase{"TextLongLinesShifted", "cap.txt", "cap_out.txt", false, 1100, 150, "fc=1500"},
        WholeRunCase{"RecordingLongSums", "rec.sigmf-meta", "rec_out.sigmf-data", true,
                     (1 << 20) + 5000, 2, "fc=50"}),
    [](const ::testing::TestParamInfo<WholeRunCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace optcomb::testing
