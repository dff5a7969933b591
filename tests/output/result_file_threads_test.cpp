// The result file formatted by several work threads: its bytes are those of
// one thread, and those of the C library's texts, for any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "capture_output.h"
#include "numeric/sample_set.h"
#include "numeric/time_stamps.h"
#include "numeric/work_threads.h"
#include "output/result_file.h"

namespace optcomb {
namespace {

using test::capture_stdout;
using test::file_bytes;
using test::TempDir;

// More blocks of lines than the threads have rooms for (the file is
// formatted by blocks of a few thousand lines, each room taken again once
// its block is written), the last block short.
constexpr std::size_t kLines = 30 * 4096 + 1234;

std::string library_text(double v, int precision) {
    char text[64];
    text[0] = ' ';
    std::snprintf(text + 1, sizeof text - 1, "%.*g", precision, v);
    return std::string(text[1] == '-' ? text + 1 : text);
}

// A result to write: the stamps' store and step, the parts, the digits.
struct Result {
    std::vector<double> store;
    SteppedStamps stamps;
    std::vector<float> re, im;
    LineDigits digits;

    SampleSet samples() {
        SampleSet s;
        s.sample_count = static_cast<std::int32_t>(re.size());
        s.stamp_store = store.data();
        s.stamps = stamps;
        return s;
    }
    std::string expected() {
        const SampleSet s = samples();
        std::string bytes;
        for (std::size_t i = 0; i < re.size(); ++i) {
            bytes.append(
                library_text(time_stamp_at(s, static_cast<std::int64_t>(i)), digits.stamp));
            bytes.push_back(' ');
            bytes.append(library_text(re[i], digits.part));
            bytes.push_back(' ');
            bytes.append(library_text(im[i], digits.part));
            bytes.append("\r\n");
        }
        return bytes;
    }
};

// Stamps t(i), all stored, and smooth parts.
template <class Stamp>
Result stored(Stamp t, std::size_t n = kLines) {
    Result r;
    r.store.resize(n);
    r.re.resize(n);
    r.im.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        r.store[i] = t(x);
        r.re[i] = static_cast<float>(0.03 * std::sin(0.001 * x));
        r.im[i] = static_cast<float>(-0.005 * std::cos(0.0037 * x));
    }
    return r;
}

Result stamps_stored() {
    return stored([](double x) { return x * 0.000125; });
}

// Stamps held as a step, odd ones on both sides of block edges, the step
// ending inside a block and the stamps behind it stored.
Result stamps_as_a_step() {
    Result r = stored([](double x) { return 7.25 + x; });
    SteppedStamps& step = r.stamps;
    step.base = 0.0;
    step.step = 125.0;
    step.digits = 6;
    step.room = static_cast<std::int64_t>(kLines);
    step.stepped_until = 40000;
    const std::vector<std::pair<std::int64_t, double>> odd = {
        {7, -2.5},    {8191, 1e300}, {8192, 0.51200000000000001},
        {16383, 3.0}, {24576, 1e-9}, {39999, 123456.5}};
    for (const auto& [i, value] : odd) {
        r.store[2 + 2 * static_cast<std::size_t>(step.odd_count)] = value;
        r.store[3 + 2 * static_cast<std::size_t>(step.odd_count)] = static_cast<double>(i);
        ++step.odd_count;
    }
    return r;
}

// NaNs, infinities, zeros of both signs, subnormals and the extremes, in
// stamps and parts, cycling at other periods than a block's.
Result special_values() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    const double stamps[] = {kNan, kInf, -kInf, -0.0, 0.0, -1.5, 4.9e-324, 1e300, 1e-5, 2.5};
    const float parts[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           -0.0f,
                           0.0f,
                           1e-45f,
                           -std::numeric_limits<float>::max(),
                           1e-5f,
                           123456.7f,
                           -0.1f,
                           3e38f};
    Result r = stored([&](double x) { return stamps[static_cast<std::size_t>(x) % 10]; });
    for (std::size_t i = 0; i < kLines; ++i) {
        r.re[i] = parts[i % 11];
        r.im[i] = parts[(i * 7 + 3) % 11];
    }
    return r;
}

// Stamps of many integer digits: some sharing them across a block's edge,
// some crossing into 8 and more digits, some beyond 2^32.
Result long_stamps() {
    return stored([](double x) {
        switch (static_cast<long>(x) % 4) {
            case 0:
                return 1000.0 + x * 1e-5;
            case 1:
                return 9999999.9 + x * 1e-6;
            case 2:
                return 1.7e9 + x * 1e-6;
            default:
                return 1234567.0 + x * 1e-7;
        }
    });
}

// Other digits than a run's, on the stored stamps.
Result with_digits(LineDigits digits) {
    Result r = stamps_stored();
    r.digits = digits;
    return r;
}

struct ThreadsCase {
    const char* label;
    Result (*make)();
};

const ThreadsCase kThreadsCases[] = {
    {"StampsStored", stamps_stored},
    {"StampsAsAStepWithOddOnes", stamps_as_a_step},
    {"SpecialValues", special_values},
    {"LongStamps", long_stamps},
    {"TwelveAndNineDigits",
     [] {
         return with_digits({12, 9});
     }},
    {"SeventeenAndOneDigits",
     [] {
         return with_digits({17, 1});
     }},
};

class ResultFileThreads : public ::testing::TestWithParam<ThreadsCase> {
   protected:
    void TearDown() override { set_work_thread_count(0); }
};

std::string written_with(int threads, Result& r, const std::string& dir) {
    set_work_thread_count(threads);
    CplxVector combined{static_cast<std::int64_t>(r.re.size()), r.re.data(), r.im.data()};
    const std::string name = dir + "/t" + std::to_string(threads) + ".txt";
    const std::string console =
        capture_stdout([&] { write_result_file(name, r.samples(), combined, r.digits); });
    const std::string result = dir + "/t" + std::to_string(threads) + "_out.txt";
    EXPECT_EQ(console, std::string("\r\nwriting ").append(result).append("\r\n"));
    return file_bytes(result);
}

TEST_P(ResultFileThreads, GiveTheBytesOfOneThread) {
    TempDir dir;
    Result r = GetParam().make();
    const std::string one = written_with(1, r, dir.path);
    EXPECT_TRUE(one == r.expected());
    for (const int threads : {2, 3, 7}) {
        SCOPED_TRACE(threads);
        set_work_thread_count(threads);
        // Rooms for the blocks of that many threads are there to be had.
        ASSERT_GT(threads_with_room(kThreadRoomMost), 1);
        const std::string bytes = written_with(threads, r, dir.path);
        ASSERT_EQ(bytes.size(), one.size());
        EXPECT_TRUE(bytes == one);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResultFileThreads, ::testing::ValuesIn(kThreadsCases),
                         [](const ::testing::TestParamInfo<ThreadsCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace optcomb
