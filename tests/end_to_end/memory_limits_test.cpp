// The memory a run touches follows N, whatever the file holds behind the N-th
// record, and a limit on it (a memory control group, RLIMIT_AS, RLIMIT_DATA)
// ends a run with the report of error 4 at its step, never with a kill; a run
// that completes under a limit completes under every larger one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "memory_group.h"
#include "run_tool.h"

namespace optcomb {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// n lines of m channels, the stamps as a capture tool prints i * step with
// "%.16g" (some of them, such as 0.004500000000000001, off the decimal step).
std::string capture(int n, int m, double step) {
    std::string data;
    data.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(16 + 20 * m));
    char field[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(field, sizeof field, "%.16g", i * step);
        data += field;
        for (int j = 0; j < 2 * m; ++j) {
            std::snprintf(field, sizeof field, " %.7g",
                          ((i * 7919 + j * 104729) % 20011) * 1e-4 - 1);
            data += field;
        }
        data += '\n';
    }
    return data;
}

// The bytes the run's arrays are counted at: N (16 + 8 M).
std::uint64_t array_bytes(std::uint64_t n, std::uint64_t m) {
    return n * (16 + 8 * m);
}

struct Capture {
    const char* name;
    std::string text;
    std::uint64_t n;
    std::uint64_t m;
};

// Samples of 8 channels; stamps of 0.05 s, every fifth off the step (the odd
// stamps are kept apart); and a header line of three words before lines of 4
// channels, which makes M = 1 and lines of three records each.
const std::vector<Capture>& captures() {
    static const std::vector<Capture> all = {
        {"EightChannels", capture(100000, 8, 0.000125), 100000, 8},
        {"OddStamps", capture(200000, 2, 0.05), 200000, 2},
        {"HeaderLine", "# t x\n" + capture(60000, 4, 0.000125), 60001, 1},
    };
    return all;
}

// How far a run got: the loader refused it, error 4 at one of the steps in
// their order, or complete.
int progress_of(const testing::ToolRun& run) {
    if (run.status == 0) return 1000;
    if (run.status == 127) return 0;
    if (run.status != 4) return -1;
    for (int line : {32, 54, 85, 122, 144, 198})
        if (run.err == "\nAborting due to runtime error 4 (out of memory) at line " +
                           std::to_string(line) + " of optcomb()\n\n")
            return line;
    return -1;
}

bool is_whole_line_prefix(const std::string& part, const std::string& whole) {
    if (part.size() > whole.size() || whole.compare(0, part.size(), part) != 0) return false;
    return part.empty() || part.compare(part.size() - 2, 2, "\r\n") == 0;
}

enum class Limit { kControlGroup, kAddressSpace, kData };

struct SweepCase {
    const char* name;
    Limit limit;
    std::uint64_t lowest;  // the first limit tried; then in steps of 2 MiB
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoryLimitSweep : public ::testing::TestWithParam<SweepCase> {};

// From a limit too small for any array to one well above the arrays' bytes:
// every run completes with the whole result or reports error 4 at its step
// after whole lines of the report, and each run gets at least as far as the
// one under the next smaller limit.
TEST_P(MemoryLimitSweep, EndsWithErrorFourNeverAKillAndOnlyGainsWithMoreMemory) {
#ifdef OPTCOMB_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under such limits";
#endif
    const SweepCase& c = GetParam();
    for (const Capture& cap : captures()) {
        SCOPED_TRACE(cap.name);
        const fs::path dir = testing::fresh_dir(std::string("sweep_") + c.name + "_" + cap.name);
        write_file(dir / "cap.txt", cap.text);
        const testing::ToolRun whole = testing::run_tool(dir, {"cap.txt"});
        ASSERT_EQ(whole.status, 0);
        const std::string result = read_file(dir / "cap_out.txt");
        int last = -1;
        const std::uint64_t highest = array_bytes(cap.n, cap.m) + 16 * MiB;
        for (std::uint64_t limit = c.lowest; limit <= highest; limit += 2 * MiB) {
            SCOPED_TRACE(std::to_string(limit / MiB) + " MiB");
            fs::remove(dir / "cap_out.txt");
            testing::RunSetup setup;
            std::unique_ptr<testing::MemoryGroup> group;
            if (c.limit == Limit::kControlGroup) {
                group = std::make_unique<testing::MemoryGroup>(limit);
                if (!group->ok()) GTEST_SKIP() << "no memory control group: " << group->why();
                setup.memory_group = group->folder();
            } else if (c.limit == Limit::kAddressSpace) {
                setup.address_space = limit;
            } else {
                setup.data_size = limit;
            }
            const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"}, setup);
            const int progress = progress_of(run);
            ASSERT_GE(progress, 0) << "status " << run.status << ": " << run.err;
            EXPECT_GE(progress, last) << "less than under a smaller limit";
            last = progress;
            if (progress == 1000) {
                EXPECT_EQ(run.out, whole.out);
                EXPECT_EQ(read_file(dir / "cap_out.txt"), result);
            } else if (progress > 0) {
                EXPECT_TRUE(is_whole_line_prefix(run.out, whole.out)) << run.out;
            }
        }
        EXPECT_EQ(last, 1000) << "no complete run at the largest limit";
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimitSweep,
                         ::testing::Values(SweepCase{"ControlGroup", Limit::kControlGroup, 6 * MiB},
                                           SweepCase{"AddressSpace", Limit::kAddressSpace, 8 * MiB},
                                           SweepCase{"Data", Limit::kData, 2 * MiB}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.name);
                         });

// Files whose records end long before their text: the first pass reads no
// record behind the N-th, so the run's peak memory is its arrays and a fixed
// few MiB.
struct TailCase {
    const char* name;
    std::string (*head)();  // the text up to the N-th record and beyond
    std::uint64_t zeros;    // zero bytes behind it (a sparse file)
    std::uint64_t n;
    std::uint64_t m;
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.name;
}

// N = 2: the second line's first five fields are the second record.
std::string long_second_line() {
    constexpr std::size_t kFields = 10000000;
    std::string text = "0 1 2 3 4\n";
    text.reserve(text.size() + 2 * kFields + 1);
    for (std::size_t k = 0; k < kFields; ++k) text += "1 ";
    return text + "\n";
}

// More records than lines: the first pass stops reading them, and the
// second reads the file again with N known.
std::string header_line_before_wide_lines() {
    return "# t x\n" + capture(200000, 8, 0.000125);
}

std::string lines_before_zeros() {
    return capture(4001, 2, 0.000125);
}

class PeakMemory : public ::testing::TestWithParam<TailCase> {};

TEST_P(PeakMemory, IsTheArraysAndAFewMiBWhateverFollowsTheLastRecord) {
    const TailCase& c = GetParam();
    const fs::path dir = testing::fresh_dir(std::string("peak_") + c.name);
    const fs::path path = dir / "cap.txt";
    {
        // Made and let go before the run, whose peak would otherwise count
        // this process's pages that the fork shares.
        const std::string head = c.head();
        write_file(path, head);
        if (c.zeros > 0) fs::resize_file(path, head.size() + c.zeros);
    }
    const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out.substr(0, run.out.find('\r')),
        "reading cap.txt " + std::to_string(c.m) + " channels " + std::to_string(c.n) + " samples");
#ifndef OPTCOMB_SANITIZED_BUILD
    // (The sanitizer's allocator keeps this test's freed memory, which a
    // forked child counts as its own, so the figure means nothing there.)
    const std::uint64_t peak = static_cast<std::uint64_t>(run.max_rss_kib) * 1024;
    EXPECT_LT(peak, array_bytes(c.n, c.m) + 8 * MiB) << peak / 1024 << " KiB";
#endif
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PeakMemory,
    ::testing::Values(TailCase{"LongSecondLine", long_second_line, 0, 2, 2},
                      TailCase{"HeaderLineBeforeWideLines", header_line_before_wide_lines, 0,
                               200001, 1},
                      // 4001 lines and then 256 MiB of zero bytes, one line more.
                      TailCase{"ZeroBytesBehindTheLines", lines_before_zeros, 256 * MiB, 4002, 2}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace optcomb
