// Runs that need conditions a fixture folder cannot hold: a FIFO as input, a
// directory in the result file's place, signals sent to a running tool, and a
// reader that closes the report's pipe early.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "run_tool.h"

namespace optcomb {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::readable;
using testing::write_file;

const std::string kSmallCapture =
    "0 1 2 3 4\n"
    "0.5 2 1 5 3\n"
    "1 0 1 4 2\n";

TEST(RunConditions, FifoInputCannotBePositioned) {
    const fs::path dir = testing::fresh_dir("fifo");
    ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    const testing::ToolRun run = testing::run_tool(dir, {"pipe.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err,
        "\nAborting due to runtime error 1 (illegal function call) at line 32 of optcomb()\n\n");
}

// Inputs that are not regular files once links are followed: refused at once,
// as an input that cannot be positioned is, however endless they are.
struct RefusedInputCase {
    const char* label;
    const char* target;  // what the name leads to
    bool linked;         // named through a link in the run's folder
};

class RefusedInput : public ::testing::TestWithParam<RefusedInputCase> {};

TEST_P(RefusedInput, IsError1AtLine32AtOnce) {
    const RefusedInputCase& c = GetParam();
    const fs::path dir = testing::fresh_dir(std::string("refused_input_") + c.label);
    std::string name = c.target;
    if (std::string(c.target) == "fifo") {
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        name = "pipe";
    }
    if (c.linked) {
        fs::create_symlink(name, dir / "in.txt");
        name = "in.txt";
    }
    const testing::ToolRun run = testing::run_tool(dir, {name}, {.hang_seconds = 10});
    EXPECT_EQ(run.status, 1);  // not testing::kHung
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err,
        "\nAborting due to runtime error 1 (illegal function call) at line 32 of optcomb()\n\n");
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedInput,
                         ::testing::Values(RefusedInputCase{"ZeroDevice", "/dev/zero", false},
                                           RefusedInputCase{"RandomDevice", "/dev/urandom", false},
                                           RefusedInputCase{"FullDevice", "/dev/full", false},
                                           RefusedInputCase{"LinkToZeroDevice", "/dev/zero", true},
                                           RefusedInputCase{"LinkToFifo", "fifo", true}),
                         [](const ::testing::TestParamInfo<RefusedInputCase>& info) {
                             return std::string(info.param.label);
                         });

// /dev/stdin redirected from a file is that regular file: it is read.  (Its
// result name /dev/stdin_out.txt is closed to anyone but root.)
TEST(RunConditions, StandardInputRedirectedFromAFileIsRead) {
    const fs::path dir = testing::fresh_dir("stdin_file");
    write_file(dir / "cap.txt", kSmallCapture);
    const std::string capture = (dir / "cap.txt").string();
    const testing::ToolRun run =
        testing::run_tool(dir, {"/dev/stdin"}, {.as_nobody = true, .stdin_path = capture.c_str()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "\nAborting due to runtime error 2 (file not found) at line 234 of optcomb()\n\n");
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "reading /dev/stdin 2 channels 3 samples\r\n");
    EXPECT_NE(run.out.find("\r\nwriting /dev/stdin_out.txt\r\n"), std::string::npos);
}

TEST(RunConditions, DirectoryAsInputIsNotFound) {
    const fs::path dir = testing::fresh_dir("dir_input");
    fs::create_directory(dir / "d.txt");
    const testing::ToolRun run = testing::run_tool(dir, {"d.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "\nAborting due to runtime error 2 (file not found) at line 32 of optcomb()\n\n");
}

TEST(RunConditions, ResultNameTakenByDirectoryFailsAfterWholeReport) {
    const fs::path dir = testing::fresh_dir("result_dir");
    write_file(dir / "cap.txt", kSmallCapture);
    fs::create_directory(dir / "cap_out.txt");
    const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "\nAborting due to runtime error 2 (file not found) at line 234 of optcomb()\n\n");
    const std::string tail = "\r\nwriting cap_out.txt\r\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_NE(run.out.find("combined signal:\r\n"), std::string::npos);
}

// A report far larger than a pipe holds: the tool blocks writing it while the
// test reads only its first line, so the signal surely meets a running tool.
std::string capture_with_many_channels(int channels) {
    std::string line = "0";
    for (int j = 0; j < 2 * channels; ++j) {
        line += ' ';
        line += static_cast<char>('1' + j % 7);
    }
    return line + "\n";
}

struct SignalCase {
    const char* label;
    int signo;
    int status;
    const char* report;
};

class SignalToRunningTool : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalToRunningTool, EndsWithSignalReport) {
    const fs::path dir = testing::fresh_dir(std::string("signal_") + GetParam().label);
    write_file(dir / "wide.txt", capture_with_many_channels(300));
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    const fs::path err_path = dir.parent_path() / (std::string(GetParam().label) + ".err");
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = testing::start_tool(dir, {"wide.txt"}, out_pipe[1], err_fd);
    ::close(out_pipe[1]);
    ::close(err_fd);
    ASSERT_GT(pid, 0);
    std::string first;
    char c;
    while (readable(out_pipe[0]) && ::read(out_pipe[0], &c, 1) == 1 && c != '\n') first += c;
    EXPECT_EQ(first, "reading wide.txt 300 channels 1 samples\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, GetParam().signo);
    const int status = testing::wait_status(pid);
    ::close(out_pipe[0]);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(read_file(err_path), GetParam().report);
    EXPECT_FALSE(fs::exists(dir / "wide_out.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalToRunningTool,
    ::testing::Values(
        SignalCase{"Interrupt", SIGINT, 9,
                   "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n"},
        SignalCase{"Termination", SIGTERM, 13,
                   "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.label); });

// A capture of three instants whose noise covariance has lines of about 28
// bytes a channel: 3000 channels give lines of 84 KB, longer than the
// console's buffer and than a pipe holds.
std::string capture_with_long_report_lines(int channels) {
    std::string data;
    char field[32];
    for (int i = 0; i < 3; ++i) {
        data += std::to_string(i);
        for (int j = 0; j < 2 * channels; ++j) {
            const int n =
                std::snprintf(field, sizeof field, " 0.%d", 100 + (i + 1) * (j + 7) * 7919 % 900);
            data.append(field, static_cast<std::size_t>(n));
        }
        data += '\n';
    }
    return data;
}

constexpr int kLongLineChannels = 3000;

// Whole report lines only: text ends with a line end, and every line of the
// noise covariance block that stands in it holds all its channels.
bool holds_whole_report_lines(const std::string& text) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    const std::string title = "noise covariance:\r\n";
    std::size_t at = text.find(title);
    if (at == std::string::npos) return true;
    for (at += title.size(); at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == at) break;  // the empty line before the next block
        int items = 0;
        for (std::size_t k = text.find("j  ", at); k < end; k = text.find("j  ", k + 3)) ++items;
        if (items != kLongLineChannels) return false;
        at = end + 2;
    }
    return true;
}

struct LongLineCase {
    const char* label;
    int signo;
    int status;
    const char* report;  // on standard error
    bool same_pipe;      // standard error is the report's pipe too
    bool non_blocking;   // the pipe is in non-blocking mode: the tool waits in poll
};

class LongReportLines : public ::testing::TestWithParam<LongLineCase> {};

// The reader stops in the middle of the noise covariance block; once the
// tool waits for the full pipe, the signal comes, and the reader takes what
// follows.  Standard output holds whole lines only, and the failure report,
// on the same pipe, stands behind them.
TEST_P(LongReportLines, SignalWhileThePipeIsFullLeavesWholeLines) {
    const LongLineCase& c = GetParam();
    const fs::path dir = testing::fresh_dir(std::string("long_lines_") + c.label);
    write_file(dir / "wide.txt", capture_with_long_report_lines(kLongLineChannels));
    std::string longest;
    for (const std::size_t taken : {50000, 200000, 333333}) {
        SCOPED_TRACE(taken);
        int out_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        if (c.non_blocking) ::fcntl(out_pipe[1], F_SETFL, O_NONBLOCK);
        const fs::path err_path = dir.parent_path() / (std::string(c.label) + ".err");
        const int err_fd = c.same_pipe
                               ? ::dup(out_pipe[1])
                               : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = testing::start_tool(dir, {"wide.txt"}, out_pipe[1], err_fd);
        ::close(out_pipe[1]);
        ::close(err_fd);
        std::string out;
        ASSERT_TRUE(testing::read_until(out_pipe[0], out, "noise covariance:\r\n"));
        testing::read_up_to(out_pipe[0], out, out.find("noise covariance:") + taken);
        ASSERT_TRUE(testing::wait_until_pipe_full(pid, out_pipe[0]));
        ::kill(pid, c.signo);
        testing::read_to_end(out_pipe[0], out);
        ::close(out_pipe[0]);
        EXPECT_EQ(testing::wait_status(pid), c.status);
        std::string err = c.same_pipe ? "" : read_file(err_path);
        if (c.same_pipe && out.size() >= std::string(c.report).size()) {
            err = out.substr(out.size() - std::string(c.report).size());
            out.resize(out.size() - err.size());
        }
        EXPECT_EQ(err, c.report);
        EXPECT_TRUE(holds_whole_report_lines(out)) << out.size() << " bytes";
        EXPECT_GT(out.size(), taken);
        // Every run prints the same report as far as it gets.
        const std::string& shorter = out.size() < longest.size() ? out : longest;
        const std::string& longer = out.size() < longest.size() ? longest : out;
        EXPECT_TRUE(longer.compare(0, shorter.size(), shorter) == 0);
        if (out.size() > longest.size()) longest = out;
    }
}

const char kInterruptReport[] = "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n";

INSTANTIATE_TEST_SUITE_P(
    Table, LongReportLines,
    ::testing::Values(
        LongLineCase{"Interrupt", SIGINT, 9, kInterruptReport, false, false},
        LongLineCase{"InterruptReportOnTheSamePipe", SIGINT, 9, kInterruptReport, true, false},
        LongLineCase{"InterruptNonBlockingPipe", SIGINT, 9, kInterruptReport, true, true},
        LongLineCase{"Termination", SIGTERM, 13,
                     "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n",
                     false, false},
        LongLineCase{"HangUp", SIGHUP, 128 + SIGHUP, "", false, false},
        LongLineCase{"HangUpOnTheSamePipe", SIGHUP, 128 + SIGHUP, "", true, false},
        LongLineCase{"HangUpNonBlockingPipe", SIGHUP, 128 + SIGHUP, "", false, true},
        LongLineCase{"User1", SIGUSR1, 128 + SIGUSR1, "", false, false}),
    [](const ::testing::TestParamInfo<LongLineCase>& info) {
        return std::string(info.param.label);
    });

// A reader that takes nothing more: the ending waits to complete the line the
// pipe holds a part of, and a second interrupt ends the run at once.  (The
// line under way is begun in nearly every round; a round whose line had not
// begun ends at once with whole lines, and the next round tries again.)
TEST(LongReportLines, SecondInterruptEndsAnEndingThatWaitsForTheReader) {
    const fs::path dir = testing::fresh_dir("second_interrupt");
    write_file(dir / "wide.txt", capture_with_long_report_lines(kLongLineChannels));
    bool waited = false;
    for (int round = 0; round < 5 && !waited; ++round) {
        SCOPED_TRACE(round);
        int out_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        const fs::path err_path = dir.parent_path() / "second_interrupt.err";
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = testing::start_tool(dir, {"wide.txt"}, out_pipe[1], err_fd);
        ::close(out_pipe[1]);
        ::close(err_fd);
        std::string out;
        ASSERT_TRUE(testing::read_until(out_pipe[0], out, "noise covariance:\r\n"));
        testing::read_up_to(out_pipe[0], out, out.size() + 100000 + 30011 * round);
        ASSERT_TRUE(testing::wait_until_pipe_full(pid, out_pipe[0]));
        ::kill(pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        waited = ::waitpid(pid, &status, WNOHANG) == 0;
        if (waited) ::kill(pid, SIGINT);
        EXPECT_EQ(waited ? testing::wait_status(pid) : WEXITSTATUS(status), 9);
        EXPECT_EQ(read_file(err_path), kInterruptReport);
        ::close(out_pipe[0]);
    }
    EXPECT_TRUE(waited);
}

// A capture of 300 instants of 100 channels: a report of about half a megabyte.
std::string capture_with_large_report() {
    std::string data;
    char field[32];
    for (int i = 0; i < 300; ++i) {
        data += std::to_string(i) + "e-4";
        for (int j = 0; j < 200; ++j) {
            const int n = std::snprintf(field, sizeof field, " %d.%d", (i * 7 + j * 13) % 19 - 9,
                                        100 + (i * 31 + j * 17) % 900);
            data.append(field, static_cast<std::size_t>(n));
        }
        data += '\n';
    }
    return data;
}

// Standard output a pipe in non-blocking mode, as a caller may hand it over,
// and a slow reader: the tool waits for the pipe, the whole report arrives in
// order, and the pipe's mode, which the caller owns, stays as it was.  With
// standard error on the same pipe, a failure report follows the whole report.
TEST(RunConditions, NonBlockingPipeWithSlowReaderGetsTheWholeReport) {
    const fs::path dir = testing::fresh_dir("non_blocking");
    write_file(dir / "cap.txt", capture_with_large_report());
    const testing::ToolRun ref = testing::run_tool(dir, {"cap.txt"});
    ASSERT_EQ(ref.status, 0);
    ASSERT_GT(ref.out.size(), 400000u);
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "result name taken by a directory" : "complete run");
        fs::remove_all(dir / "cap_out.txt");
        if (failing) fs::create_directory(dir / "cap_out.txt");
        int out_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        ASSERT_EQ(::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK), 0);
        const pid_t pid = testing::start_tool(dir, {"cap.txt"}, out_pipe[1], out_pipe[1]);
        // The test keeps its end open to look at the mode afterwards: the
        // report is complete once the tool has ended and the pipe is empty.
        ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
        std::string out;
        int status = -1;
        for (int empty_looks = 0; empty_looks < testing::kHangSeconds * 100;) {
            char buf[4096];
            const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            if (status >= 0) break;  // ended, and nothing left
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                continue;  // one more look at the pipe
            }
            struct pollfd p {
                out_pipe[0], POLLIN, 0
            };
            ::poll(&p, 1, 10);
            ++empty_looks;
        }
        if (status < 0) {  // taken for hung
            ::kill(pid, SIGKILL);
            testing::wait_status(pid);
        }
        EXPECT_NE(::fcntl(out_pipe[1], F_GETFL) & O_NONBLOCK, 0);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        EXPECT_EQ(status, failing ? 2 : 0);
        const std::string failure =
            failing
                ? "\nAborting due to runtime error 2 (file not found) at line 234 of optcomb()\n\n"
                : "";
        EXPECT_TRUE(out == ref.out + failure) << out.size() << " of " << ref.out.size() << " bytes";
    }
}

TEST(RunConditions, ReportPipeClosedEarlyStillWritesWholeResult) {
    const fs::path dir = testing::fresh_dir("closed_pipe");
    write_file(dir / "cap.txt", kSmallCapture);
    const testing::ToolRun full = testing::run_tool(dir, {"cap.txt"});
    ASSERT_EQ(full.status, 0);
    const std::string expected_result = read_file(dir / "cap_out.txt");
    fs::remove(dir / "cap_out.txt");

    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    ::close(out_pipe[0]);  // nobody reads the report
    const int err_fd = ::open("/dev/null", O_WRONLY);
    const pid_t pid = testing::start_tool(dir, {"cap.txt"}, out_pipe[1], err_fd);
    ::close(out_pipe[1]);
    ::close(err_fd);
    EXPECT_EQ(testing::wait_status(pid), 0);
    EXPECT_EQ(read_file(dir / "cap_out.txt"), expected_result);
}

}  // namespace
}  // namespace optcomb

namespace optcomb {
namespace {

// A capture large enough that its second pass and its result file take a
// while: a signal sent as soon as a stage's first line appears meets that stage.
const fs::path& large_capture_dir() {
    static const fs::path dir = [] {
        const fs::path d = testing::fresh_dir("large_capture");
        std::string data;
        data.reserve(60u << 20);
        char line[128];
        for (int i = 0; i < 1000000; ++i) {
            const int n = std::snprintf(line, sizeof line, "%.16g %.7g %.7g %.7g %.7g\n",
                                        i * 0.000125, (i % 97) * 0.01 - 0.4, (i % 89) * -0.003,
                                        (i % 83) * 0.002 + 0.1, (i % 79) * 0.004 - 0.2);
            data.append(line, static_cast<std::size_t>(n));
        }
        write_file(d / "large.txt", data);
        return d;
    }();
    return dir;
}

// Starts the tool on the large capture, reads its report up to the line that
// begins with marker, sends the signal, and returns the exit status, the report
// read so far and standard error.
struct SignalledRun {
    int status;
    std::string out;
    std::string err;
};

SignalledRun signal_at(const fs::path& dir, const std::string& marker, int signo) {
    int out_pipe[2];
    if (pipe(out_pipe) != 0) return {-1, "", ""};
    const fs::path err_path = dir.parent_path() / "signalled.err";
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = testing::start_tool(dir, {"large.txt"}, out_pipe[1], err_fd);
    ::close(out_pipe[1]);
    ::close(err_fd);
    SignalledRun run{-1, "", ""};
    std::string line;
    char c;
    while (readable(out_pipe[0]) && ::read(out_pipe[0], &c, 1) == 1) {
        run.out += c;
        line += c;
        if (c != '\n') continue;
        if (line.compare(0, marker.size(), marker) == 0) break;
        line.clear();
    }
    kill(pid, signo);
    char buf[4096];
    ssize_t n;
    while (readable(out_pipe[0]) && (n = ::read(out_pipe[0], buf, sizeof buf)) > 0)
        run.out.append(buf, static_cast<std::size_t>(n));
    ::close(out_pipe[0]);
    run.status = testing::wait_status(pid);
    run.err = read_file(err_path);
    return run;
}

// The records are read with the count, before the first line; the signal
// sent once it stands meets the statistics or a later stage, and the report
// keeps the whole lines printed until then.
TEST(SignalDuringStage, InterruptAfterTheFirstLineKeepsWholeLinesOfTheReport) {
    const fs::path dir = large_capture_dir();
    const testing::ToolRun full = testing::run_tool(dir, {"large.txt"});
    ASSERT_EQ(full.status, 0);
    fs::remove(dir / "large_out.txt");
    const SignalledRun run = signal_at(dir, "reading ", SIGINT);
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.err, "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n");
    const std::string first = "reading large.txt 2 channels 1000000 samples\r\n";
    EXPECT_EQ(run.out.substr(0, first.size()), first);
    EXPECT_EQ(run.out, full.out.substr(0, run.out.size()));
    EXPECT_EQ(run.out.substr(run.out.size() - 1), "\n");
}

TEST(SignalDuringStage, TerminationDuringWritingKeepsWholeLinesOfTheResult) {
    const fs::path dir = large_capture_dir();
    const testing::ToolRun full = testing::run_tool(dir, {"large.txt"});
    ASSERT_EQ(full.status, 0);
    const std::string whole = read_file(dir / "large_out.txt");
    fs::remove(dir / "large_out.txt");

    const SignalledRun run = signal_at(dir, "writing ", SIGTERM);
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.err, "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n");
    EXPECT_EQ(run.out, full.out);
    const std::string part = read_file(dir / "large_out.txt");
    EXPECT_LT(part.size(), whole.size());
    EXPECT_EQ(part, whole.substr(0, part.size()));
    if (!part.empty()) {
        EXPECT_EQ(part.substr(part.size() - 2), "\r\n");
    }
}

}  // namespace
}  // namespace optcomb
