// The result file written with its lines formatted by several work threads:
// the same report, result and exit status as with one, and a write refused
// in the middle of the file still leaves its whole lines in order.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_tool.h"

namespace optcomb {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// n lines of three channels, stamps of a 8 kHz clock that starts late (many
// integer digits) and samples of a few shapes; a result of about 45 bytes a line.
std::string clock_capture(int n) {
    std::string data;
    char line[160];
    for (int i = 0; i < n; ++i) {
        const int a = (i * 71) % 211 - 105;
        const int b = (i * 29) % 193 - 96;
        std::snprintf(line, sizeof line, "%.6f %d.%03d %de-3 %d.5 -%d 0.%d %d\n",
                      86400.0 + i / 8000.0, a / 10, (i * 7) % 1000, b, a % 13, std::abs(b % 5),
                      i % 997, (a * b) % 17);
        data += line;
    }
    return data;
}

struct ThreadedRun {
    int status;
    std::string out, err, result;
};

ThreadedRun run_with(int threads, const fs::path& dir, const std::vector<std::string>& args) {
    const testing::ToolRun run = testing::run_tool(dir, args, {.threads = threads});
    return {run.status, run.out, run.err, read_file(dir / "cap_out.txt")};
}

// Several rounds of blocks of lines for 2 and 7 threads (blocks of a few
// thousand lines, a few blocks a thread in each round), the last block short.
constexpr int kLines = 130000;

TEST(ThreadedResult, EveryThreadCountGivesTheBytesOfOne) {
    const fs::path dir = testing::fresh_dir("threaded_bytes");
    write_file(dir / "cap.txt", clock_capture(kLines));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"cap.txt"}, std::vector<std::string>{"cap.txt", "fc=1500"}}) {
        SCOPED_TRACE(args.size());
        const ThreadedRun one = run_with(1, dir, args);
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_GT(one.result.size(), std::size_t{2} << 20);
        for (const int threads : {2, 7}) {
            SCOPED_TRACE(threads);
            const ThreadedRun many = run_with(threads, dir, args);
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(many.err, "");
            EXPECT_EQ(many.out, one.out);
            EXPECT_TRUE(many.result == one.result) << many.result.size() << " bytes";
        }
    }
}

const std::string kFileIoReport =
    "\nAborting due to runtime error 3 (file I/O error) at line 234 of optcomb()\n\n";

// Places that refuse the result's lines after some of its blocks (or at
// once); false when the case cannot be prepared (mounting needs root's rights).
struct LateRefusalCase {
    const char* label;
    bool (*prepare)(const fs::path& dir, testing::RunSetup& setup);
};

const LateRefusalCase kLateRefusalCases[] = {
    {"FullDevice",
     [](const fs::path& dir, testing::RunSetup&) {
         fs::create_symlink("/dev/full", dir / "cap_out.txt");
         return true;
     }},
    {"FileSizeLimit",
     [](const fs::path&, testing::RunSetup& setup) {
         setup.file_size = 1000000;
         return true;
     }},
    {"SmallFileSystem",
     [](const fs::path& dir, testing::RunSetup&) {
         fs::create_directory(dir / "small");
         if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m") != 0) return false;
         fs::create_symlink("../cap.txt", dir / "small" / "cap.txt");
         return true;
     }},
};

struct LateRefusalParam {
    LateRefusalCase place;
    int threads;
};

class LateRefusal : public ::testing::TestWithParam<LateRefusalParam> {};

TEST_P(LateRefusal, EndsWithError3AndTheWholeLinesBeforeIt) {
    const LateRefusalCase& c = GetParam().place;
    const int threads = GetParam().threads;
    const std::string data = clock_capture(kLines);
    const fs::path ref_dir = testing::fresh_dir(std::string("late_ref_") + c.label);
    write_file(ref_dir / "cap.txt", data);
    const ThreadedRun ref = run_with(1, ref_dir, {"cap.txt"});
    ASSERT_EQ(ref.status, 0);

    const fs::path dir =
        testing::fresh_dir("late_" + std::string(c.label) + "_" + std::to_string(threads));
    write_file(dir / "cap.txt", data);
    testing::RunSetup setup{.threads = threads};
    if (!c.prepare(dir, setup)) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a small file system is mounted only with root's rights";
        FAIL() << "cannot prepare the case";
    }
    const bool small = fs::exists(dir / "small");
    const fs::path where = small ? dir / "small" : dir;
    const testing::ToolRun run =
        testing::run_tool(dir, {small ? "small/cap.txt" : "cap.txt"}, setup);
    const std::string part =
        fs::is_regular_file(where / "cap_out.txt") && !fs::is_symlink(where / "cap_out.txt")
            ? read_file(where / "cap_out.txt")
            : "";
    if (small) ::umount2((dir / "small").c_str(), MNT_DETACH);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, kFileIoReport);
    std::string expected_out = ref.out;
    if (small) {
        for (const std::string word : {"reading ", "writing "})
            expected_out.replace(expected_out.find(word + "cap"), word.size() + 3,
                                 word + "small/cap");
    }
    EXPECT_EQ(run.out, expected_out);
    EXPECT_LT(part.size(), ref.result.size());
    // A file system that takes a megabyte holds several blocks of lines.
    if (c.label != std::string("FullDevice")) {
        EXPECT_GT(part.size(), std::size_t{800} << 10);
    }
    EXPECT_TRUE(ref.result.compare(0, part.size(), part) == 0) << "not the start of the result";
    if (!part.empty()) {
        EXPECT_EQ(part.substr(part.size() - 2), "\r\n") << part.size() << " bytes kept";
    }
}

std::vector<LateRefusalParam> late_refusal_params() {
    std::vector<LateRefusalParam> params;
    for (const LateRefusalCase& c : kLateRefusalCases)
        for (const int threads : {1, 2, 7}) params.push_back({c, threads});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, LateRefusal, ::testing::ValuesIn(late_refusal_params()),
                         [](const ::testing::TestParamInfo<LateRefusalParam>& info) {
                             return std::string(info.param.place.label) + "_" +
                                    std::to_string(info.param.threads) + "_threads";
                         });

}  // namespace
}  // namespace optcomb
