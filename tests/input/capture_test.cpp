// The passes of a capture as the driver takes them: N and M from the first,
// the samples or the "too short" stop from the second, and the failures of
// each at its fixed line.
#include "input/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::ScratchDir;

using CaptureDeathTest = ::testing::Test;

struct CountCase {
    const char* name;
    std::string bytes;
    std::int64_t n;
    std::int64_t m;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstPass : public ::testing::TestWithParam<CountCase> {};

TEST_P(FirstPass, CountsLinesAndChannels) {
    const CountCase& c = GetParam();
    ScratchDir dir;
    const CaptureReading capture = open_capture(dir.write("in.txt", c.bytes), 0.0);
    EXPECT_EQ(capture.sample_count, c.n);
    EXPECT_EQ(capture.channel_count, c.m);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPass,
    ::testing::Values(CountCase{"Empty", "", 0, 0}, CountCase{"OneLine", "0 1 2\n", 1, 1},
                      CountCase{"NoFinalLineEnd", "0 1 2\n1 3 4", 2, 1},
                      CountCase{"EmptyLastLine", "0 1 2 3 4\n1 3 4 5 6\n\n", 3, 2},
                      CountCase{"EvenFieldCount", "0 1 2 3\n", 1, 1},
                      CountCase{"TwoFields", "0 1\n0 1\n", 2, 0},
                      CountCase{"TabsOnly", "0\t1\t2\n", 1, 0},
                      CountCase{"CrLf", "0 1 2\r\n1 2 3\r\n", 2, 1},
                      CountCase{"CrInFirstLineIsText", "0 1\r2 3\n", 1, 1},
                      CountCase{"LongFirstLine", std::string(600, ' ') + "0 1 2 3 4\n5\n", 2, 2}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Two empty lines give two fields: the stream ends inside the third record.
TEST(Capture, TooShortIsToldToTheCaller) {
    ScratchDir dir;
    const std::string path = dir.write("in.txt", "1 2 3\n\n\n4 5 6\n");
    CaptureReading capture = open_capture(path, 0.0);
    ASSERT_EQ(capture.sample_count, 4);
    CaptureSamples reading = read_capture(capture);
    EXPECT_TRUE(reading.too_short);
    release_capture_samples(reading);
}

TEST(CaptureDeathTest, MissingFileFailsAtLine32) {
    ScratchDir dir;
    EXPECT_EXIT(open_capture(dir.path() + "/absent.txt", 0.0), ::testing::ExitedWithCode(2),
                "Aborting due to runtime error 2 \\(file not found\\) at line 32 of ");
}

TEST(CaptureDeathTest, FifoFailsAtLine32WithError1) {
    ScratchDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(open_capture(fifo, 0.0), ::testing::ExitedWithCode(1),
                "runtime error 1 \\(illegal function call\\) at line 32 ");
}

// Captures too small for the arrays, through the passes of a capture: an
// empty file (N = 0) and a first line of two fields (M = 0).
TEST(CaptureDeathTest, EmptyOrChannellessCaptureFailsAtLine54) {
    ScratchDir dir;
    for (const char* text : {"", "1 2\n3 4\n"}) {
        const std::string path = dir.write("in.txt", text);
        const auto both_passes = [&] {
            CaptureReading capture = open_capture(path, 0.0);
            read_capture(capture);
        };
        EXPECT_EXIT(both_passes(), ::testing::ExitedWithCode(1),
                    "runtime error 1 \\(illegal function call\\) at line 54 ");
    }
}

// A device is refused at once: an alarm ends a pass that reads it for good.
TEST(CaptureDeathTest, DeviceFailsAtLine32WithError1) {
    EXPECT_EXIT(
        {
            ::alarm(10);
            open_capture("/dev/zero", 0.0);
        },
        ::testing::ExitedWithCode(1), "runtime error 1 \\(illegal function call\\) at line 32 ");
}

}  // namespace
}  // namespace optcomb
