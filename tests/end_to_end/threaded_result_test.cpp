// The result file written with its lines formatted by several work threads:
// the same report, result and exit status as with one.
#include <gtest/gtest.h>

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

// Several rounds of blocks of lines (blocks of a few thousand lines, several
// blocks a round), the last block short.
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

}  // namespace
}  // namespace optcomb
