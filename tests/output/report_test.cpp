// The console report's blocks, byte for byte, for one and two channels, and
// the frequency part of the "reading " line; a wide matrix block, whose rows
// several threads format, as one thread prints it.
#include "output/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "capture_output.h"
#include "numeric/work_threads.h"

namespace optcomb {
namespace {

using test::capture_stdout;

// Vectors and matrices over caller-owned planes.
struct Planes {
    std::vector<float> re, im;
    // The result points into re and im, so it must not be used after they are resized or
    // destroyed.
    CplxVector vector() { return {static_cast<std::int64_t>(re.size()), re.data(), im.data()}; }
    // The order is not checked against the planes, which must hold order * order elements, row
    // after row.
    CplxMatrix matrix(std::int32_t order) { return {order, re.data(), im.data()}; }
};

TEST(Report, TwoChannelRun) {
    Planes mean{{0.01219211f, 0.003116525f}, {-0.005722233f, 0.004894647f}};
    std::vector<float> snr{32.59354f, 20.44444f};
    // The off-diagonal elements share a real part and have opposite imaginary parts, so printing
    // columns in place of rows would swap the signs and fail.
    Planes cov{{0.0003993216f, 0.0002109585f, 0.0002109585f, 0.001215803f},
               {0.0f, -0.0001929258f, 0.0001929258f, 0.0f}};
    Planes inv{{2757.508f, -478.4654f, -478.4654f, 905.6829f}, {0.0f, 21.07608f, -21.07608f, 0.0f}};
    Planes w{{32.02553f, -3.131522f}, {18.05533f, -6.913927f}};
    // These are the weights above divided by the first one: the first becomes 1, and
    // (-3.131522-6.913927j) / (32.02553+18.05533j) is about -0.16656-0.12199j.
    Planes nw{{1.0f, -0.1665559f}, {0.0f, -0.1219872f}};

    const std::string out = capture_stdout([&] {
        print_reading_line("capture.txt", 1500.0, 2, 4000);
        print_signals_block(mean.vector(), snr.data(), 2);
        print_matrix_block("noise covariance:", cov.matrix(2), 2);
        print_matrix_block("inverted noise covariance:", inv.matrix(2), 2);
        print_weights_block("optimum weights:", w.vector(), 2);
        print_weights_block("normalized optimum weights:", nw.vector(), 2);
        print_combined_block(0.01227012f, -0.006917641f, 33.1627f);
    });
    // Each number starts with a sign column, a minus or a space, so a positive imaginary part
    // follows its real part after a space and not a plus. Matrix elements also end in two spaces,
    // the last of a row included.
    EXPECT_EQ(out,
              "reading capture.txt 2 channels 4000 samples fc= 1500 Hz\r\n"
              "\r\n"
              "signals:\r\n"
              " 0.01219211-0.005722233j   32.59354 dB SNR\r\n"
              " 0.003116525 0.004894647j   20.44444 dB SNR\r\n"
              "\r\n"
              "noise covariance:\r\n"
              " 0.0003993216 0j   0.0002109585-0.0001929258j  \r\n"
              " 0.0002109585 0.0001929258j   0.001215803 0j  \r\n"
              "\r\n"
              "inverted noise covariance:\r\n"
              " 2757.508 0j  -478.4654 21.07608j  \r\n"
              "-478.4654-21.07608j   905.6829 0j  \r\n"
              "\r\n"
              "optimum weights:\r\n"
              " 32.02553 18.05533j\r\n"
              "-3.131522-6.913927j\r\n"
              "\r\n"
              "normalized optimum weights:\r\n"
              " 1 0j\r\n"
              "-0.1665559-0.1219872j\r\n"
              "\r\n"
              "combined signal:\r\n"
              " 0.01227012-0.006917641j   33.1627 dB SNR\r\n");
}

// Every row of a wide block, printed by several threads a few rows each at a
// time, is the row one thread prints, in order: for waves of rows that fill
// the block exactly and waves whose last one is short, and values of every
// kind (signs, zeros, NaNs, infinities, subnormals, long texts).
TEST(Report, WideMatrixBlockIsTheSameForAnyThreadCount) {
    // 1e-45f rounds to the smallest subnormal float, and -3.4028235e38f is the lowest finite one.
    const float specials[] = {-0.0f,
                              0.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(),
                              1e-45f,
                              -3.4028235e38f,
                              1.2345678e-20f,
                              0.1f};
    // 131 is prime, so rows taken in equal groups of 2 to 130 always leave a short last group.
    for (const std::int32_t m : {48, 131}) {
        SCOPED_TRACE(m);
        Planes a;
        for (std::int32_t q = 0; q < m * m; ++q) {
            // 7 and 8 share no factor, so the multiples of 7 step through all eight specials: q =
            // 0, 7, 14 picks entries 0, 7, 6. The other values turn from negative to positive
            // around q = 999, which both sizes reach.
            a.re.push_back(q % 7 == 0 ? specials[q % 8] : 0.001f * static_cast<float>(q - 999));
            // Specials fall on every fifth element here, so they meet those of the real plane only
            // where q is a multiple of 35. The divisor starts at 3 and never becomes zero.
            a.im.push_back(q % 5 == 0 ? specials[(q / 5) % 8] : -1.0f / static_cast<float>(q + 3));
        }
        const auto printed = [&](int threads) {
            set_work_thread_count(threads);
            const std::string out =
                capture_stdout([&] { print_matrix_block("noise covariance:", a.matrix(m), m); });
            // Set back before returning, so that the count chosen for this print does not stay in
            // force for later tests.
            set_work_thread_count(0);
            return out;
        };
        // The one-thread text is the reference. The two counts below check its shape first, as a
        // fault common to all thread counts would not show in the comparison.
        const std::string one = printed(1);
        // The title's two lines and one line a row, each of m elements.
        EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), m + 2);
        // Neither the title nor the texts nan and inf contain a j, so each one counted marks one
        // element: 2304 for 48 rows, 17161 for 131.
        EXPECT_EQ(std::count(one.begin(), one.end(), 'j'), static_cast<std::ptrdiff_t>(m) * m);
        for (const int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            // Comparing inside EXPECT_TRUE keeps a failure message short, where EXPECT_EQ would
            // print both long texts.
            EXPECT_TRUE(printed(threads) == one);
        }
    }
}

TEST(Report, OneChannelRunWithNonFiniteValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative zero keeps its sign in print, so the signal reads 0.5-0j.
    Planes mean{{0.5f}, {-0.0f}};
    std::vector<float> snr{inf};
    Planes cov{{0.0003993216f}, {0.0f}};
    Planes inv{{2504.247f}, {0.0f}};
    // Negating a NaN flips its sign bit, and the expected text " nan-nanj" shows that the bit is
    // printed.
    Planes w{{nan}, {-nan}};
    Planes nw{{1.0f}, {0.0f}};

    const std::string out = capture_stdout([&] {
        // A frequency of 0.0 leaves the fc= part out, so the line ends right after the sample
        // count.
        print_reading_line("one.txt", 0.0, 1, 1);
        print_signals_block(mean.vector(), snr.data(), 1);
        print_matrix_block("noise covariance:", cov.matrix(1), 1);
        print_matrix_block("inverted noise covariance:", inv.matrix(1), 1);
        print_weights_block("optimum weights:", w.vector(), 1);
        print_weights_block("normalized optimum weights:", nw.vector(), 1);
        print_combined_block(0.5f, -0.0f, -inf);
    });
    EXPECT_EQ(out,
              "reading one.txt 1 channels 1 samples\r\n"
              "\r\n"
              "signals:\r\n"
              " 0.5-0j   inf dB SNR\r\n"
              "\r\n"
              "noise covariance:\r\n"
              " 0.0003993216 0j  \r\n"
              "\r\n"
              "inverted noise covariance:\r\n"
              " 2504.247 0j  \r\n"
              "\r\n"
              "optimum weights:\r\n"
              " nan-nanj\r\n"
              "\r\n"
              "normalized optimum weights:\r\n"
              " 1 0j\r\n"
              "\r\n"
              "combined signal:\r\n"
              " 0.5-0j  -inf dB SNR\r\n");
}

// name becomes the end of the test's name, so it may hold only letters, digits and underscores and
// must be unique. line is the text expected between the sample count and the line end, empty where
// no frequency is shown.
struct FcCase {
    const char* name;
    double fc;
    const char* line;
};

class ReadingLine : public ::testing::TestWithParam<FcCase> {};

TEST_P(ReadingLine, ShowsTheFrequencyOnlyWhenItIsNeitherZeroNorNaN) {
    const FcCase& c = GetParam();
    const std::string out = capture_stdout([&] { print_reading_line("data.txt", c.fc, 2, 1000); });
    EXPECT_EQ(out, std::string("reading data.txt 2 channels 1000 samples") + c.line + "\r\n");
}

// The frequency is a double shown to at most 16 significant digits. So 0.1 + 0.2, which is
// 0.30000000000000004 at 17 digits, reads 0.3, and the smallest subnormal reads
// 4.940656458412465e-324 rather than the shorter 5e-324. The negative cases show the minus taking
// the place of the space after "fc=".
INSTANTIATE_TEST_SUITE_P(
    Fc, ReadingLine,
    ::testing::Values(
        FcCase{"absent", 0.0, ""}, FcCase{"negative_zero", -0.0, ""},
        FcCase{"nan", std::numeric_limits<double>::quiet_NaN(), ""},
        FcCase{"negative_nan", -std::numeric_limits<double>::quiet_NaN(), ""},
        FcCase{"positive", 1500.0, " fc= 1500 Hz"}, FcCase{"negative", -50.0, " fc=-50 Hz"},
        FcCase{"tiny", 0.00001, " fc= 1e-05 Hz"}, FcCase{"fraction", 0.1 + 0.2, " fc= 0.3 Hz"},
        FcCase{"smallest_subnormal", 4.9406564584124654e-324, " fc= 4.940656458412465e-324 Hz"},
        FcCase{"infinite", std::numeric_limits<double>::infinity(), " fc= inf Hz"},
        FcCase{"negative_infinite", -std::numeric_limits<double>::infinity(), " fc=-inf Hz"}),
    [](const ::testing::TestParamInfo<FcCase>& info) { return std::string(info.param.name); });

TEST(ReadingLine, KeepsTheNameAsItIsAndWritesLargeCounts) {
    // 2147483647 is the largest 32-bit signed integer, so both counts must print at full length
    // with no wrap to a negative. The space in the name is neither quoted nor escaped.
    const std::string out =
        capture_stdout([] { print_reading_line("a b.dat", 2.5, 2147483647, 2147483647); });
    EXPECT_EQ(out, "reading a b.dat 2147483647 channels 2147483647 samples fc= 2.5 Hz\r\n");
}

}  // namespace
}  // namespace optcomb
