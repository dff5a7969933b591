// What capture software and users hand the tool: very long lines, zero bytes,
// bytes above 127, unreadable and oddly placed files, sizes beyond memory.  The
// tool must end as its rules say, never crash or hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "run_tool.h"

namespace optcomb {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::string report(int error_number, int line) {
    return "\nAborting due to runtime error " + std::to_string(error_number) + " (" +
           (error_number == 1   ? "illegal function call"
            : error_number == 2 ? "file not found"
                                : "out of memory") +
           ") at line " + std::to_string(line) + " of optcomb()\n\n";
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kCapture = "0 1 2 3 4\n0.5 2 1 5 3\n1 0 1 4 2\n1.5 3 3 1 1\n";

TEST(HostileInput, FirstLineOfTenMillionCharactersIsReadWhole) {
    const fs::path dir = testing::fresh_dir("long_first_line");
    write_file(dir / "long.txt", "0 1 2 " + std::string(10000000, 'x') + "\n");
    const testing::ToolRun run = testing::run_tool(dir, {"long.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, run.out.find('\r')), "reading long.txt 1 channels 1 samples");
    EXPECT_EQ(read_file(dir / "long_out.txt"), " 0  1  2\r\n");
}

// A line of 100 MB: the first pass counts its fields as it goes and the
// second pass streams it through its buffer, so memory stays small.
TEST(HostileInput, OneLineOf100MegabytesIsReadWithBoundedMemory) {
    const fs::path dir = testing::fresh_dir("huge_line");
    const std::size_t size = 100u << 20;
    write_file(dir / "huge.txt", "0 1 2 " + std::string(size, '7'));
    const testing::ToolRun run = testing::run_tool(dir, {"huge.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir / "huge_out.txt"), " 0  1  2\r\n");
#ifndef OPTCOMB_SANITIZED_BUILD
    // (The sanitizer's allocator keeps this test's freed memory, which a
    // forked child counts as its own, so the figure means nothing there.)
    EXPECT_LT(run.max_rss_kib, 64L << 10);
#endif
    fs::remove_all(dir);
}

TEST(HostileInput, ZeroBytesAndHighBytesEverywhereStillGiveAWholeResult) {
    const fs::path dir = testing::fresh_dir("zero_bytes");
    const char bytes[] = "0\0 1 2\n\0\0\0\n\xff\xfe 2\0 3\n1 \x80 4\n";
    const std::string data(bytes, sizeof bytes - 1);
    write_file(dir / "z.txt", data);
    const testing::ToolRun run = testing::run_tool(dir, {"z.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ends_with(run.out, "\r\nwriting z_out.txt\r\n"));
    EXPECT_EQ(read_file(dir / "z_out.txt"), " 0  1  2\r\n 0  0  2\r\n 3  1  0\r\n 4  0  0\r\n");
}

// These two run the tool without root's rights, which would read and write
// whatever the modes say.
TEST(HostileInput, UnreadableFileIsNotFound) {
    const fs::path dir = testing::fresh_dir("unreadable");
    write_file(dir / "secret.txt", kCapture);
    ::chmod((dir / "secret.txt").c_str(), 0);
    const testing::ToolRun run = testing::run_tool(dir, {"secret.txt"}, {.as_nobody = true});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, report(2, 32));
}

TEST(HostileInput, ResultNameIsDanglingLinkIntoMissingFolder) {
    const fs::path dir = testing::fresh_dir("dangling");
    write_file(dir / "cap.txt", kCapture);
    fs::create_symlink("no/such/folder/file", dir / "cap_out.txt");
    const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, report(2, 234));
    EXPECT_TRUE(ends_with(run.out, "\r\nwriting cap_out.txt\r\n"));
}

TEST(HostileInput, ResultInReadOnlyFolderIsNotFound) {
    const fs::path dir = testing::fresh_dir("read_only");
    write_file(dir / "cap.txt", kCapture);
    ::chmod(dir.c_str(), 0555);
    const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"}, {.as_nobody = true});
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, report(2, 234));
}

// A first line of a million fields asks for a covariance of 499999 x 499999
// complex values, a terabyte: refused before anything is touched.
TEST(HostileInput, CovarianceBeyondMemoryIsOutOfMemoryAtLine85) {
    const fs::path dir = testing::fresh_dir("wide");
    std::string line;
    line.reserve(2000000);
    for (int k = 0; k < 1000000; ++k) line += "1 ";
    write_file(dir / "wide.txt", line + "\n");
    const testing::ToolRun run = testing::run_tool(dir, {"wide.txt"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "reading wide.txt 499999 channels 1 samples\r\n");
    EXPECT_EQ(run.err, report(4, 85));
}

// Samples of 100000 channels on more lines than the machine's memory and swap
// can hold as floats: refused when the sample planes are created.
TEST(HostileInput, SamplesBeyondMemoryAreOutOfMemoryAtLine54) {
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    const std::uint64_t memory =
        (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
    const std::uint64_t channels = 100000;
    const std::uint64_t lines = memory / (4 * channels) + 2;
    const fs::path dir = testing::fresh_dir("tall");
    std::string data;
    for (std::uint64_t k = 0; k < 2 * channels + 1; ++k) data += "1 ";
    data += "\n";
    data += std::string(lines - 1, '\n');
    write_file(dir / "tall.txt", data);
    const testing::ToolRun run = testing::run_tool(dir, {"tall.txt"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out,
              "reading tall.txt 100000 channels " + std::to_string(lines) + " samples\r\n");
    EXPECT_EQ(run.err, report(4, 54));
}

}  // namespace
}  // namespace optcomb
