// The failure report texts and the endings through signals.
#include "exit/failure_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "exit/exit_steps.h"
#include "exit/signal_handling.h"

namespace optcomb {
namespace {

// Uses the returned length rather than a terminator to build the string, so a wrong count from
// compose_failure_report shows up as a wrong text. The signal tests below also take their expected
// output from here, with line -1.
std::string report(int error_number, int line) {
    char buf[1024];
    const std::size_t n = compose_failure_report(buf, sizeof buf, error_number, line);
    return std::string(buf, n);
}

// A line of -1 goes with the signal errors, whose expected texts carry no "at line ... of
// optcomb()" part.
struct ReportCase {
    const char* label;
    int error_number;
    int line;
    const char* text;
};

class FailureReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FailureReport, IsExact) {
    EXPECT_EQ(report(GetParam().error_number, GetParam().line), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureReport,
    ::testing::Values(
        ReportCase{
            "MissingFile", 2, 32,
            "\nAborting due to runtime error 2 (file not found) at line 32 of optcomb()\n\n"},
        ReportCase{"EmptyFile", 1, 54,
                   "\nAborting due to runtime error 1 (illegal function call) at line 54 of "
                   "optcomb()\n\n"},
        ReportCase{
            "ResultNotWritten", 3, 234,
            "\nAborting due to runtime error 3 (file I/O error) at line 234 of optcomb()\n\n"},
        ReportCase{
            "NoMemory", 4, 198,
            "\nAborting due to runtime error 4 (out of memory) at line 198 of optcomb()\n\n"},
        ReportCase{"Interrupt", 9, -1,
                   "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n"},
        ReportCase{"IllegalInstruction", 10, -1,
                   "\nAborting due to runtime error 10 (\"illegal instruction\" signal)\n\n"},
        ReportCase{"FloatingPoint", 11, -1,
                   "\nAborting due to runtime error 11 (\"floating point error\" signal)\n\n"},
        ReportCase{"Segmentation", 12, -1,
                   "\nAborting due to runtime error 12 (\"segmentation violation\" signal)\n\n"},
        ReportCase{"Termination", 13, -1,
                   "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n"},
        ReportCase{"Abort", 14, -1,
                   "\nAborting due to runtime error 14 (\"abnormal termination\" signal)\n\n"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.label); });

// Sixteen bytes hold 15 characters and the terminator. The returned count is what was stored, not
// the full length, and building the string from the bare pointer needs the terminator to be there.
TEST(FailureReport, NeverExceedsItsBuffer) {
    char buf[16];
    const std::size_t n = compose_failure_report(buf, sizeof buf, 2, 32);
    EXPECT_EQ(n, 15u);
    EXPECT_EQ(std::string(buf), std::string("\nAborting due t"));
}

TEST(FailureReportDeath, AbortWritesReportAndStatus) {
    EXPECT_EXIT(
        abort_with_error(2, 234), ::testing::ExitedWithCode(2),
        "Aborting due to runtime error 2 \\(file not found\\) at line 234 of optcomb\\(\\)");
}

// A child installs the handling, then waits; the parent sends the signal.
struct SignalCase {
    const char* label;
    int signo;
    // Serves both as the expected exit status and as the error number from which the expected
    // report is composed.
    int status;
};

class SignalEnding : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalEnding, GivesItsErrorNumberAndReport) {
    // One pipe collects the child's stderr, the other carries a single byte saying that the
    // handling is installed. Without that byte the signal could arrive too early and kill the
    // child by its default action.
    int err_pipe[2];
    int ready_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    ASSERT_EQ(pipe(ready_pipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err_pipe[1], 2);
        install_signal_handling();
        (void)!write(ready_pipe[1], "r", 1);
        // The child must never run on into the parent's half of the test, so it goes back to
        // waiting whenever pause returns.
        for (;;) pause();
    }
    // The parent's copy of the write end has to go, or the read loop below would never see the end
    // of the pipe.
    close(err_pipe[1]);
    char ready;
    ASSERT_EQ(read(ready_pipe[0], &ready, 1), 1);
    kill(pid, GetParam().signo);
    int status = 0;
    // Waiting before reading works because the report is short enough to fit in the pipe, where it
    // stays after the child has ended.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child has to exit by itself; death by the signal would leave no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    std::string err;
    char buf[256];
    ssize_t n;
    while ((n = read(err_pipe[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<std::size_t>(n));
    close(err_pipe[0]);
    close(ready_pipe[0]);
    close(ready_pipe[1]);
    // All of stderr is compared, so extra output fails too. SIGINT, for example, must give status
    // 9 and exactly the text of error 9.
    EXPECT_EQ(err, report(GetParam().status, -1));
}

INSTANTIATE_TEST_SUITE_P(Table, SignalEnding,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, 9},
                                           SignalCase{"IllegalInstruction", SIGILL, 10},
                                           SignalCase{"FloatingPoint", SIGFPE, 11},
                                           SignalCase{"Segmentation", SIGSEGV, 12},
                                           SignalCase{"Termination", SIGTERM, 13},
                                           SignalCase{"Abort", SIGABRT, 14}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace optcomb
