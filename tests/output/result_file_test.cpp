// The result file: its name, its bytes, a file larger than the write buffer,
// a name that cannot be created, and a signal that arrives while it is written.
#include "output/result_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "capture_output.h"
#include "exit/failure_report.h"
#include "exit/output_file.h"
#include "exit/signal_handling.h"
#include "numeric/sample_set.h"
#include "numeric/time_stamps.h"
#include "numeric/work_threads.h"

namespace optcomb {
namespace {

using test::capture_stdout;
using test::file_bytes;
using test::TempDir;

struct NameCase {
    const char* name;
    const char* input;
    const char* result;
};

class ResultFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResultFileName, DropsAFinalTxtAndAppendsOut) {
    EXPECT_EQ(result_file_name(GetParam().input), GetParam().result);
}

// One suffix at most is dropped: data.txt.txt becomes data.txt and then data.txt_out.txt. The
// match is case-sensitive and looks at the very end, so the .txt of a directory stays. A name
// shorter than the suffix, such as a.b, must not be searched before its start.
INSTANTIATE_TEST_SUITE_P(
    Names, ResultFileName,
    ::testing::Values(NameCase{"txt", "capture.txt", "capture_out.txt"},
                      NameCase{"dat", "capture.dat", "capture.dat_out.txt"},
                      NameCase{"no_extension", "capture", "capture_out.txt"},
                      NameCase{"shorter_than_suffix", "a.b", "a.b_out.txt"},
                      NameCase{"only_suffix", ".txt", "_out.txt"},
                      NameCase{"double_suffix", "data.txt.txt", "data.txt_out.txt"},
                      NameCase{"text", "capture.text", "capture.text_out.txt"},
                      NameCase{"upper_case_kept", "capture.TXT", "capture.TXT_out.txt"},
                      NameCase{"suffix_inside", "a.txtb", "a.txtb_out.txt"},
                      NameCase{"directory", "dir.txt/x.txt", "dir.txt/x_out.txt"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// "%.16g" / "%.7g" of the C library with the leading blank: what a line holds.
std::string library_text(double v, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    // The sign is read from the text and not from the value, since -0.0 < 0 is false although its
    // text is "-0".
    return text[0] == '-' ? std::string(text) : " " + std::string(text);
}

// The expected bytes come from the C library, independently of the formatter under test. The loop
// follows t, so re and im must be at least as long.
std::string expected_lines(const std::vector<double>& t, const std::vector<float>& re,
                           const std::vector<float>& im) {
    std::string bytes;
    for (std::size_t i = 0; i < t.size(); ++i)
        bytes += library_text(t[i], 16) + " " + library_text(re[i], 7) + " " +
                 library_text(im[i], 7) + "\r\n";
    return bytes;
}

// A sample set whose time stamps are all stored, as t holds them.
SampleSet with_stamps(std::vector<double>& t) {
    SampleSet samples;
    samples.sample_count = static_cast<std::int32_t>(t.size());
    samples.stamp_store = t.data();
    return samples;
}

// A combined signal of n samples with time stamps i * 0.000125.
struct Signal {
    std::vector<double> t;
    std::vector<float> re, im;
    explicit Signal(std::size_t n) : t(n), re(n), im(n) {
        for (std::size_t i = 0; i < n; ++i) {
            t[i] = static_cast<double>(i) * 0.000125;
            re[i] = static_cast<float>(0.03 * std::sin(0.001 * static_cast<double>(i)));
            im[i] = static_cast<float>(-0.005 * std::cos(0.0037 * static_cast<double>(i)));
        }
    }
    CplxVector combined() { return {static_cast<std::int64_t>(re.size()), re.data(), im.data()}; }
    SampleSet samples() { return with_stamps(t); }
    std::int32_t n() const { return static_cast<std::int32_t>(t.size()); }
};

TEST(WriteResultFile, SmallFileByteForByte) {
    TempDir dir;
    std::vector<double> t{0.0, 0.000125, 0.00025, 0.00005, -1.5};
    std::vector<float> re{0.01175521f, 0.03049941f, 0.01201076f, -0.0f, 1e10f};
    std::vector<float> im{-0.004224213f, -0.005013086f, 0.01682634f, 0.0f, -2.5e-10f};
    CplxVector combined{5, re.data(), im.data()};
    const std::string input = dir.path + "/capture.txt";

    const std::string console =
        capture_stdout([&] { write_result_file(input, with_stamps(t), combined); });

    EXPECT_EQ(console, "\r\nwriting " + dir.path + "/capture_out.txt\r\n");
    EXPECT_EQ(file_bytes(dir.path + "/capture_out.txt"),
              " 0  0.01175521 -0.004224213\r\n"
              " 0.000125  0.03049941 -0.005013086\r\n"
              " 0.00025  0.01201076  0.01682634\r\n"
              " 5e-05 -0  0\r\n"
              "-1.5  1e+10 -2.5e-10\r\n");
    EXPECT_EQ(open_output_file.fd, -1);
}

// Other digits than a run's: every line of a file of several buffers holds
// the numbers of those precisions, and the next file has a run's digits again.
TEST(WriteResultFile, OtherDigitsGiveTheLibraryTextsOfTheirPrecisions) {
    TempDir dir;
    Signal s(70000);  // about 3 MB at these digits
    const LineDigits digits{12, 9};
    std::string expected;
    for (std::size_t i = 0; i < s.t.size(); ++i)
        expected += library_text(s.t[i], 12) + " " + library_text(s.re[i], 9) + " " +
                    library_text(s.im[i], 9) + "\r\n";
    CplxVector combined = s.combined();
    capture_stdout(
        [&] { write_result_file(dir.path + "/nine.txt", s.samples(), combined, digits); });
    EXPECT_TRUE(file_bytes(dir.path + "/nine_out.txt") == expected);

    capture_stdout([&] { write_result_file(dir.path + "/run.txt", s.samples(), combined); });
    EXPECT_TRUE(file_bytes(dir.path + "/run_out.txt") == expected_lines(s.t, s.re, s.im));
}

// Stamps held as their decimal step, with odd ones among them and the stored
// ones behind the step's end: each line holds the stamp of its instant
// (time_stamps_at), across the blocks in which the writer takes them, as a
// file of the same stamps all stored has it.
TEST(WriteResultFile, StampsHeldAsAStepGiveTheLinesOfTheirValues) {
    TempDir dir;
    Signal s(10000);
    SampleSet stepped;
    stepped.sample_count = s.n();
    std::vector<double> store(s.t.size(), 0.0);
    stepped.stamp_store = store.data();
    SteppedStamps& step = stepped.stamps;
    step.base = 0.0;
    step.step = 125.0;
    step.digits = 6;
    step.room = s.n();
    step.stepped_until = 9000;
    // Odd stamps at instants 7, 4095, 4096 and 8191 (pairs of value and
    // instant below them), and the stamps from 9000 on stored.
    const std::vector<std::pair<std::int64_t, double>> odd = {
        {7, -2.5}, {4095, 1e300}, {4096, 0.51200000000000001}, {8191, 3.0}};
    for (const auto& [i, value] : odd) {
        store[2 + 2 * static_cast<std::size_t>(step.odd_count)] = value;
        store[3 + 2 * static_cast<std::size_t>(step.odd_count)] = static_cast<double>(i);
        ++step.odd_count;
    }
    for (std::size_t i = 9000; i < s.t.size(); ++i) store[i] = 7.25 + static_cast<double>(i);
    std::vector<double> all(s.t.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = time_stamp_at(stepped, static_cast<std::int64_t>(i));
    ASSERT_EQ(all[7], -2.5);
    ASSERT_EQ(all[4096], 0.51200000000000001);
    ASSERT_EQ(all[4097], 4097 * 125 / 1e6);
    ASSERT_EQ(all[9001], 9008.25);

    CplxVector combined = s.combined();
    capture_stdout([&] { write_result_file(dir.path + "/stepped.txt", stepped, combined); });
    EXPECT_TRUE(file_bytes(dir.path + "/stepped_out.txt") == expected_lines(all, s.re, s.im));
}

TEST(WriteResultFile, ReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.path + "/old_out.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(std::string(10000, 'x').c_str(), f);
    std::fclose(f);

    std::vector<double> t{1.0};
    std::vector<float> re{2.0f}, im{-3.0f};
    CplxVector combined{1, re.data(), im.data()};
    capture_stdout([&] { write_result_file(dir.path + "/old", with_stamps(t), combined); });
    EXPECT_EQ(file_bytes(path), " 1  2 -3\r\n");
}

TEST(WriteResultFile, FileLargerThanTheBufferKeepsEveryLineInOrder) {
    TempDir dir;
    Signal s(150000);  // about 5 MB: several buffers full
    CplxVector combined = s.combined();
    capture_stdout([&] { write_result_file(dir.path + "/big.txt", s.samples(), combined); });
    const std::string bytes = file_bytes(dir.path + "/big_out.txt");
    ASSERT_GT(bytes.size(), std::size_t{4} << 20);
    EXPECT_TRUE(bytes == expected_lines(s.t, s.re, s.im));
    EXPECT_EQ(open_output_file.fd, -1);
    EXPECT_EQ(open_output_file.committed, 0u);
}

TEST(WriteResultFileDeathTest, UncreatableNameEndsTheRunWithError2AtLine234) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path + "/blocked_out.txt").c_str(), 0777), 0);
    std::vector<double> t{0.0};
    std::vector<float> re{1.0f}, im{1.0f};
    CplxVector combined{1, re.data(), im.data()};
    const std::string report =
        std::string("^\nAborting due to runtime error 2 \\(file not found\\) at line 234 of ") +
        kSourceModuleName + "\\(\\)\n\n$";
    EXPECT_EXIT(
        {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, 1);
            write_result_file(dir.path + "/blocked.txt", with_stamps(t), combined);
        },
        ::testing::ExitedWithCode(2), report);
}

// A termination request at some moment of the writing, by one work thread or
// several: whatever reached the file is a run of complete lines from the
// start, never a torn or repeated one, nor a block ahead of its turn.
class SignalWhileWriting : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileWriting, LeavesOnlyCompleteLinesInOrder) {
    TempDir dir;
    Signal s(400000);
    const std::string expected = expected_lines(s.t, s.re, s.im);
    const std::string path = dir.path + "/sig_out.txt";

    for (long delay_us : {50L, 500L, 2000L, 5000L, 10000L, 20000L, 40000L, 80000L}) {
        SCOPED_TRACE(delay_us);
        ::unlink(path.c_str());
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            install_signal_handling();
            sigevent ev{};
            ev.sigev_notify = SIGEV_SIGNAL;
            ev.sigev_signo = SIGTERM;
            timer_t timer;
            if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) ::_exit(99);
            itimerspec when{};
            when.it_value.tv_sec = delay_us / 1000000;
            when.it_value.tv_nsec = (delay_us % 1000000) * 1000;
            timer_settime(timer, 0, &when, nullptr);
            set_work_thread_count(GetParam());
            CplxVector combined = s.combined();
            write_result_file(dir.path + "/sig.txt", s.samples(), combined);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        const std::string bytes = file_bytes(path);
        if (code == 0) {
            EXPECT_TRUE(bytes == expected);
        } else {
            ASSERT_EQ(code, 13);
            ASSERT_LE(bytes.size(), expected.size());
            EXPECT_TRUE(expected.compare(0, bytes.size(), bytes) == 0) << "not a prefix";
            if (!bytes.empty()) {
                EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, SignalWhileWriting, ::testing::Values(1, 2, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_threads";
                         });

}  // namespace
}  // namespace optcomb
