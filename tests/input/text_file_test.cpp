// Opening the input file and reading it line by line: CR LF joining across
// chunk boundaries, the 511-character pieces and their zero-byte rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "input/input_text_file.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::ScratchDir;

// Chunk sizes that put the chunk boundary everywhere, down to one byte.
const std::size_t kChunkSizes[] = {1, 2, 3, 7, 64, 509, 512, kInputChunkSize};

TEST(OpenTextInput, MissingFileIsError2) {
    ScratchDir dir;
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, dir.path() + "/absent.txt"), 2);
    EXPECT_EQ(open_text_input(file, ""), 2);
}

TEST(OpenTextInput, DirectoryIsError2) {
    ScratchDir dir;
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, dir.path()), 2);
}

TEST(OpenTextInput, FifoIsError1AndDoesNotHang) {
    ScratchDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, fifo), 1);
}

// Devices can be positioned but have no end (or refuse reading): only a
// regular file is an input, also when a link leads to the device.  Opening
// checks the same as the check alone.
TEST(OpenTextInput, DevicesAreError1) {
    ScratchDir dir;
    const std::string link = dir.path() + "/zero.txt";
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& name :
         {std::string("/dev/zero"), std::string("/dev/urandom"), std::string("/dev/full"), link}) {
        InputTextFile file;
        EXPECT_EQ(open_text_input(file, name), 1) << name;
        EXPECT_EQ(file.fd, -1) << name;
        EXPECT_EQ(check_text_input(name), 1) << name;
    }
}

// Files of the process table report no end to be positioned at.
TEST(OpenTextInput, ProcFilesAreError1) {
    for (const char* name : {"/proc/self/status", "/proc/cpuinfo"}) {
        InputTextFile file;
        EXPECT_EQ(open_text_input(file, name), 1) << name;
    }
}

TEST(OpenTextInput, OpenFileIsBlockingAndReadsFromTheStart) {
    ScratchDir dir;
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, dir.write("a.txt", "xy\n")), 0);
    EXPECT_EQ(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(testing::read_all_lines(file), std::vector<std::string>{"xy"});
    close_text_input(file);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(file.buf, nullptr);
}

// The characters the file delivers: CR LF as LF, everything else as it is.
TEST(TextMode, CrLfPairsAreJoinedAcrossEveryChunkBoundary) {
    ScratchDir dir;
    const std::string raw = testing::bytes("a\r\nb\r\r\nc\rd\r\r\r\n\x1a\0e\r");
    const std::string text = testing::bytes("a\nb\r\nc\rd\r\r\n\x1a\0e\r");
    const std::string path = dir.write("t.txt", raw);
    for (std::size_t chunk : kChunkSizes) {
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        std::string got;
        while (!at_end_of_input(file)) got += file.buf[file.pos++];
        EXPECT_EQ(got, text) << "chunk " << chunk;
        EXPECT_TRUE(at_end_of_input(file));
        close_text_input(file);
    }
}

// Joining text as the plain left-to-right rule does.
std::string joined(const std::string& raw) {
    std::string text;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') continue;
        text += raw[k];
    }
    return text;
}

// CR LF pairs and their neighbours at every place of the joining's blocks of
// 64 characters, the last one's LF in the next block among them.
TEST(TextMode, CrLfAtEveryPlaceOfTheBlocks) {
    ScratchDir dir;
    for (const char* pair : {"\r\n", "\r\r\n", "\r\n\r\n", "\r", "\n\r\n"}) {
        for (std::size_t at = 0; at < 140; ++at) {
            const std::string raw = std::string(at, 'a') + pair + std::string(150 - at, 'b') +
                                    pair + std::string(at % 7, 'c');
            const std::string path = dir.write("blocks.txt", raw);
            for (std::size_t chunk : {std::size_t{100}, kInputChunkSize}) {
                InputTextFile file;
                ASSERT_EQ(open_text_input(file, path, chunk), 0);
                std::string got;
                while (!at_end_of_input(file)) got += file.buf[file.pos++];
                EXPECT_EQ(got, joined(raw))
                    << testing::name_of(pair) << " at " << at << " chunk " << chunk;
                close_text_input(file);
            }
        }
    }
}

// Random runs of CR, LF and other bytes, read at random chunk sizes, against
// the plain left-to-right joining of CR LF pairs.
TEST(TextMode, RandomBytesAgainstPlainJoining) {
    ScratchDir dir;
    std::mt19937 rng(5);
    const char alphabet[] = {'\r', '\n', 'x', '\0', '\r', '\n'};
    for (int round = 0; round < 300; ++round) {
        std::string raw;
        const std::size_t size = rng() % 2000;
        for (std::size_t k = 0; k < size; ++k) raw += rng() % 3 == 0 ? alphabet[rng() % 6] : 'y';
        std::string expected;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') continue;
            expected += raw[k];
        }
        const std::string path = dir.write("t.txt", raw);
        const std::size_t chunk = round % 4 == 0 ? kInputChunkSize : 1 + rng() % 300;
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        std::string got;
        while (!at_end_of_input(file)) got += file.buf[file.pos++];
        EXPECT_EQ(got, expected) << "round " << round << " chunk " << chunk;
        close_text_input(file);
    }
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

std::string run(char c, std::size_t n) {
    return std::string(n, c);
}
std::string zeros(std::size_t n) {
    return std::string(n, '\0');
}

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// The lines that a tally counts while the file is read chunk by chunk and
// consumed whole, as the record reading consumes it.
std::int64_t tallied_lines(const std::string& path, std::size_t chunk) {
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, path, chunk), 0);
    LineTally tally;
    file.tally = &tally;
    while (!at_end_of_input(file)) file.pos = file.end;
    close_text_input(file);
    return tally.lines;
}

class LineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReading, GivesTheLinesAndTheSameCount) {
    const LineCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write("lines.txt", c.bytes);
    for (std::size_t chunk : kChunkSizes) {
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        EXPECT_EQ(testing::read_all_lines(file), c.lines) << "chunk " << chunk;
        EXPECT_TRUE(at_end_of_input(file));
        close_text_input(file);

        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        EXPECT_EQ(count_text_lines(file), static_cast<std::int64_t>(c.lines.size()))
            << "chunk " << chunk;
        EXPECT_TRUE(at_end_of_input(file));
        close_text_input(file);

        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        std::size_t skipped = 0;
        while (!at_end_of_input(file)) {
            skip_text_line(file);
            ++skipped;
        }
        EXPECT_EQ(skipped, c.lines.size()) << "chunk " << chunk;
        close_text_input(file);

        EXPECT_EQ(tallied_lines(path, chunk), static_cast<std::int64_t>(c.lines.size()))
            << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReading,
    ::testing::Values(
        LineCase{"EmptyFile", "", {}}, LineCase{"TwoLinesNoFinalEnd", "a\nb", {"a", "b"}},
        LineCase{"OneLine", "a\n", {"a"}}, LineCase{"EmptySecondLine", "a\n\n", {"a", ""}},
        LineCase{"OnlyLineEnds", "\n\n\n", {"", "", ""}},
        LineCase{"CrLf", "a\r\nb\r\n", {"a", "b"}}, LineCase{"CrInsideStays", "a\rb\n", {"a\rb"}},
        LineCase{"CrAloneAtFileEndDropped", "a\r", {"a"}},
        LineCase{"CrCrLfDropsBoth", "a\r\r\nb", {"a", "b"}},
        LineCase{"CrZeroAtFileEnd", testing::bytes("a\r\0"), {"a"}},
        LineCase{"ZerosInsideKept", testing::bytes("a\0\0\nb"), {testing::bytes("a\0\0"), "b"}},
        LineCase{"TrailingZerosAtFileEndDropped", testing::bytes("ab\0"), {"ab"}},
        LineCase{"ZeroOnlyFileIsOneEmptyLine", zeros(1), {""}},
        LineCase{"CtrlZIsOrdinary",
                 "a\x1a"
                 "b\n\x1a",
                 {"a\x1a"
                  "b",
                  "\x1a"}},
        LineCase{"CrEndsPieceOf511", run('x', 510) + "\ry\n", {run('x', 510), "y"}},
        LineCase{"CrLfAtPieceEnd", run('x', 510) + "\r\ny\n", {run('x', 510), "y"}},
        LineCase{"CrStartsSecondPiece", run('x', 511) + "\ry\n", {run('x', 511) + "\ry"}},
        LineCase{
            "CrThenZeroEndPiece", run('x', 509) + "\r" + zeros(1) + "y\n", {run('x', 509), "y"}},
        LineCase{"ZeroPieceAddsNothing", zeros(511) + "a\n", {"a"}},
        LineCase{"ZeroAtPieceEndDropped",
                 run('x', 510) + zeros(3) + "y\n",
                 {run('x', 510) + zeros(2) + "y"}},
        LineCase{"LfAlonePieceAfterTwoFull", run('x', 1022) + "\n" + "z", {run('x', 1022), "z"}},
        LineCase{"CrEndsThirdPiece", run('x', 1532) + "\rz", {run('x', 1532), "z"}},
        LineCase{"LineOf511ThenLf", run('x', 511) + "\n", {run('x', 511)}},
        LineCase{"CrLfBeforePieceEnd", run('x', 509) + "\r\n", {run('x', 509)}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineReading, FirstLineOfAMillionCharactersIsKeptWhole) {
    ScratchDir dir;
    std::string first;
    for (int k = 0; k < 1000000; ++k) first += static_cast<char>('0' + k % 10);
    const std::string path = dir.write("long.txt", first + "\r\n1 2 3\r\n");
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, path, 4096), 0);
    LineText line;
    ASSERT_TRUE(read_text_line(file, line));
    EXPECT_EQ(std::string(line.data, line.size), first);
    EXPECT_EQ(count_text_lines(file), 1);
    release_line_text(line);
    close_text_input(file);
}

// Random files of few line ends, CRs and zero bytes: counting (with its quick
// skip), the tally of whole chunks and line reading must agree on every boundary, at any chunk
// size.
TEST(LineReading, CountAgreesWithReadingOnRandomFiles) {
    ScratchDir dir;
    std::mt19937 rng(20261222);
    const char alphabet[] = {'x', 'x', 'x', 'x', 'x', 'x', '\r', '\0', '\n'};
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const std::size_t size = rng() % 3000;
        const unsigned lf_rarity = 1 + rng() % 600;
        for (std::size_t k = 0; k < size; ++k) {
            char c = alphabet[rng() % 8];
            if (rng() % lf_rarity == 0) c = '\n';
            bytes += c;
        }
        const std::string path = dir.write("random.txt", bytes);
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path), 0);
        const std::size_t lines = testing::read_all_lines(file).size();
        close_text_input(file);
        const std::size_t chunk = 1 + rng() % 700;
        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        EXPECT_EQ(count_text_lines(file), static_cast<std::int64_t>(lines)) << "round " << round;
        close_text_input(file);
        EXPECT_EQ(tallied_lines(path, chunk), static_cast<std::int64_t>(lines))
            << "round " << round;
    }
}

// Lines of lengths about the limits of the count (its blocks of 256
// characters and the 511 of a piece), ended by LF or CR LF, with CRs and zero
// bytes inside: the count and the tally agree with the line reading at any
// chunk size.
TEST(LineReading, CountAgreesWithReadingForLinesAboutTheLimits) {
    ScratchDir dir;
    std::mt19937 rng(511);
    const std::size_t lengths[] = {0,   1,   63,  64,  127, 128, 254, 255,  256,  257,
                                   300, 509, 510, 511, 512, 513, 767, 1022, 1023, 1500};
    const char filler[] = {'7', '7', '7', ' ', '\r', '\0'};
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        // Some rounds keep to short lines, so that long runs of blocks are counted.
        const std::size_t longest = round % 3 == 0 ? 10 : std::size(lengths);
        while (bytes.size() < 20000) {
            const std::size_t length = rng() % 4 == 0 ? rng() % 600 : lengths[rng() % longest];
            for (std::size_t k = 0; k < length; ++k)
                bytes += filler[rng() % 20 < 17 ? 0 : rng() % 6];
            bytes += rng() % 5 == 0 ? "\r\n" : "\n";
        }
        if (round % 2 == 1) bytes.pop_back();
        const std::string path = dir.write("limits.txt", bytes);
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path), 0);
        const std::size_t lines = testing::read_all_lines(file).size();
        close_text_input(file);
        const std::size_t chunk = round % 4 == 0 ? kInputChunkSize : 200 + rng() % 5000;
        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        EXPECT_EQ(count_text_lines(file), static_cast<std::int64_t>(lines))
            << "round " << round << " chunk " << chunk;
        close_text_input(file);
        EXPECT_EQ(tallied_lines(path, chunk), static_cast<std::int64_t>(lines))
            << "round " << round << " chunk " << chunk;
    }
}

std::string all_text(InputTextFile& file) {
    std::string text;
    while (!at_end_of_input(file)) {
        text.append(file.buf + file.pos, file.end - file.pos);
        file.pos = file.end;
    }
    return text;
}

// A file that grows after it is opened is read to its new end, a CR at the
// old end still joined with an LF after it.
TEST(ChangingFile, GrownAfterOpeningIsReadToItsNewEnd) {
    struct Case {
        const char* before;
        const char* added;
        const char* text;
    };
    const Case cases[] = {{"a b\n", "c d\n", "a b\nc d\n"},
                          {"a\r", "\nb", "a\nb"},
                          {"a\r", "b", "a\rb"},
                          {"a\r\n", "\r", "a\n\r"},
                          {"", "x\r\ny", "x\ny"}};
    ScratchDir dir;
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, kInputChunkSize}) {
            const std::string path = dir.write("grown.txt", c.before);
            InputTextFile file;
            ASSERT_EQ(open_text_input(file, path, chunk), 0);
            std::FILE* f = std::fopen(path.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            std::fputs(c.added, f);
            std::fclose(f);
            EXPECT_EQ(all_text(file), c.text) << testing::name_of(c.before) << " + "
                                              << testing::name_of(c.added) << " chunk " << chunk;
            close_text_input(file);
        }
    }
}

// A file cut shorter after it is opened is read to its new end and no further.
TEST(ChangingFile, CutAfterOpeningIsReadToItsNewEnd) {
    ScratchDir dir;
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, kInputChunkSize}) {
        const std::string path = dir.write("cut.txt", "0 1 2\n3 4 5\n6 7 8\n");
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path, chunk), 0);
        ASSERT_EQ(::truncate(path.c_str(), 6), 0);
        EXPECT_EQ(all_text(file), "0 1 2\n") << "chunk " << chunk;
        close_text_input(file);
    }
}

}  // namespace
}  // namespace optcomb
