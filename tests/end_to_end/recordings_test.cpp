// The tool on SigMF recordings as a user runs it: refusals in one line with
// status 5 and no result, the result's integrity on every ending, and a
// recording larger than the memory the run may take.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "memory_group.h"
#include "run_tool.h"

namespace optcomb::testing {
namespace {

namespace fs = std::filesystem;

std::string meta_of(const std::string& global_fields, const std::string& captures = "[]") {
    return R"({"global": {"core:version": "1.2.0")" +
           (global_fields.empty() ? "" : ", " + global_fields) + R"(}, "captures": )" + captures +
           "}";
}

// n instants of m channels of cf32_le: a tone per channel plus noise.
std::string cf32_samples(std::int64_t n, int m, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::string bytes(static_cast<std::size_t>(n) * m * 8, '\0');
    float* parts = reinterpret_cast<float*>(bytes.data());
    for (std::int64_t i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const float phase = 0.001f * static_cast<float>(i % 6283) + 0.7f * j;
            parts[(i * m + j) * 2] = std::cos(phase) / (1.0f + j) + noise(gen);
            parts[(i * m + j) * 2 + 1] = std::sin(phase) / (1.0f + j) + noise(gen);
        }
    }
    return bytes;
}

const std::string kCf32 = R"("core:datatype": "cf32_le", "core:sample_rate": 8000)";

struct RefusalCase {
    const char* name;
    std::string meta;
    std::string data;  // "" leaves the data file out
    const char* file;  // the file the line names
    const char* mention;
};

class RecordingRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RecordingRefusal, IsOneLineWithStatusFiveAndNoResult) {
    const RefusalCase& c = GetParam();
    const fs::path dir = fresh_dir(std::string("refusal_") + c.name);
    write_file(dir / "rec.sigmf-meta", c.meta);
    if (!c.data.empty()) write_file(dir / "rec.sigmf-data", c.data);
    const ToolRun run = run_tool(dir, {"rec.sigmf-meta"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, "");
    const std::string head = std::string("optcomb: ") + c.file + ": ";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    EXPECT_FALSE(fs::exists(dir / "rec_out.sigmf-meta"));
    EXPECT_FALSE(fs::exists(dir / "rec_out.sigmf-data"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordingRefusal,
    ::testing::Values(
        RefusalCase{"bad_json", "{\"global\": [", std::string(8, '\0'), "rec.sigmf-meta",
                    "not JSON"},
        RefusalCase{"no_datatype", meta_of(R"("core:sample_rate": 8000)"), std::string(8, '\0'),
                    "rec.sigmf-meta", "core:datatype missing"},
        RefusalCase{"no_rate", meta_of(R"("core:datatype": "cf32_le")"), std::string(8, '\0'),
                    "rec.sigmf-meta", "core:sample_rate missing"},
        RefusalCase{"unsigned", meta_of(R"("core:datatype": "cu8", "core:sample_rate": 1)"),
                    std::string(8, '\0'), "rec.sigmf-meta", "not supported"},
        RefusalCase{"no_channels", meta_of(kCf32 + R"(, "core:num_channels": 0)"),
                    std::string(8, '\0'), "rec.sigmf-meta", "core:num_channels"},
        RefusalCase{"data_missing", meta_of(kCf32), "", "rec.sigmf-data", "cannot open"},
        RefusalCase{"not_whole_samples", meta_of(kCf32), std::string(12, '\0'), "rec.sigmf-data",
                    "do not fit"},
        RefusalCase{"offsets_beyond_data", meta_of(kCf32 + R"(, "core:trailing_bytes": 16)"),
                    std::string(8, '\0'), "rec.sigmf-data", "do not fit"},
        RefusalCase{"git_lfs_pointer", meta_of(kCf32),
                    "version https://git-lfs.github.com/v1\noid sha256:00\nsize 8\n",
                    "rec.sigmf-data", "Git LFS pointer"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Recording, WhoseMetadataIsMissingIsNotFound) {
    const fs::path dir = fresh_dir("missing_meta");
    const ToolRun run = run_tool(dir, {"rec.sigmf-meta"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("error 2 (file not found) at line 32"), std::string::npos) << run.err;
}

TEST(Recording, IsReadByEitherFilesName) {
    const fs::path dir = fresh_dir("either_name");
    write_file(dir / "rec.sigmf-meta", meta_of(kCf32 + R"(, "core:num_channels": 2)"));
    write_file(dir / "rec.sigmf-data", cf32_samples(500, 2, 1));
    const ToolRun by_meta = run_tool(dir, {"rec.sigmf-meta"});
    ASSERT_EQ(by_meta.status, 0) << by_meta.err;
    const std::string data_first = read_file(dir / "rec_out.sigmf-data");
    const ToolRun by_data = run_tool(dir, {"REC.SIGMF-DATA"});
    ASSERT_EQ(by_data.status, 0) << by_data.err;
    EXPECT_EQ(read_file(dir / "rec_out.sigmf-data"), data_first);
    EXPECT_EQ(data_first.size(), 500u * 8);
    // The report names the input as given (lower-cased); the result is the .sigmf-meta.
    EXPECT_EQ(by_data.out.substr(0, 37), "reading rec.sigmf-data 2 channels 500");
    EXPECT_NE(by_data.out.find("\r\nwriting rec_out.sigmf-meta\r\n"), std::string::npos);
}

// A refused write of the samples: error 3 at line 234, after the whole
// report, the data file with whole samples only.
TEST(RecordingResult, RefusedWriteIsErrorThree) {
    const fs::path dir = fresh_dir("refused_write");
    write_file(dir / "rec.sigmf-meta", meta_of(kCf32));
    write_file(dir / "rec.sigmf-data", cf32_samples(3000, 1, 2));
    fs::create_symlink("/dev/full", dir / "rec_out.sigmf-data");
    const ToolRun run = run_tool(dir, {"rec.sigmf-meta"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("\r\nwriting rec_out.sigmf-meta\r\n"), std::string::npos);
    EXPECT_NE(run.err.find("error 3 (file I/O error) at line 234"), std::string::npos) << run.err;
}

// A termination request at any moment of a long write: the data file holds
// whole samples (a multiple of 8 bytes) of the complete result's, from its
// start.
TEST(RecordingResult, SignalLeavesWholeSamples) {
    const fs::path dir = fresh_dir("signal_whole_samples");
    write_file(dir / "rec.sigmf-meta", meta_of(kCf32));
    write_file(dir / "rec.sigmf-data", cf32_samples(2000000, 1, 3));
    const ToolRun full = run_tool(dir, {"rec.sigmf-meta"});
    ASSERT_EQ(full.status, 0) << full.err;
    const std::string complete = read_file(dir / "rec_out.sigmf-data");
    int cut = 0;
    for (int round = 0; round < 12; ++round) {
        const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = start_tool(dir, {"rec.sigmf-meta"}, out, out, {});
        ::close(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
        ::kill(pid, round % 2 ? SIGTERM : SIGHUP);
        const int status = wait_status(pid);
        EXPECT_TRUE(status == 0 || status == 13 || status == 128 + SIGHUP) << status;
        const std::string part = read_file(dir / "rec_out.sigmf-data");
        EXPECT_EQ(part.size() % 8, 0u) << part.size();
        EXPECT_EQ(complete.compare(0, part.size(), part), 0);
        if (part.size() > 0 && part.size() < complete.size()) ++cut;
    }
    RecordProperty("rounds_cut_in_the_data", cut);
}

// A recording several times larger than the memory group's limit: the run
// completes with the report and result of a run without the limit.
TEST(Recording, LargerThanTheMemoryLimitCompletes) {
#if defined(OPTCOMB_SANITIZED_BUILD)
    GTEST_SKIP() << "the sanitizers' shadow memory exceeds any small limit";
#endif
    const fs::path dir = fresh_dir("larger_than_memory");
    // 64 MiB of samples against a limit of 16 MiB.
    write_file(dir / "rec.sigmf-meta", meta_of(kCf32 + R"(, "core:num_channels": 2)"));
    write_file(dir / "rec.sigmf-data", cf32_samples(4 << 20, 2, 4));
    const ToolRun free_run = run_tool(dir, {"rec.sigmf-meta", "fc=100"});
    ASSERT_EQ(free_run.status, 0) << free_run.err;
    // Kept aside as a file: this process's own memory would count in the
    // peak memory of the run it forks.
    fs::rename(dir / "rec_out.sigmf-data", dir / "free_out.sigmf-data");
    MemoryGroup group(std::uint64_t{16} << 20);
    if (!group.ok()) GTEST_SKIP() << group.why();
    RunSetup setup;
    setup.memory_group = group.folder();
    const ToolRun limited = run_tool(dir, {"rec.sigmf-meta", "fc=100"}, setup);
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_LT(limited.max_rss_kib, 16 * 1024);
    EXPECT_EQ(limited.out, free_run.out);
    EXPECT_TRUE(read_file(dir / "rec_out.sigmf-data") == read_file(dir / "free_out.sigmf-data"));
}

}  // namespace
}  // namespace optcomb::testing
