// A run that ends with status 0 has written its whole result; any other ending
// leaves the result file absent, empty or a run of whole lines from its start;
// and no condition of the machine makes the tool hang or abort without a report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"

namespace optcomb {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::string report(int error_number, const char* text, int line) {
    return "\nAborting due to runtime error " + std::to_string(error_number) + " (" + text +
           ") at line " + std::to_string(line) + " of optcomb()\n\n";
}
const std::string kFileIoReport = report(3, "file I/O error", 234);
const std::string kNotFoundReport = report(2, "file not found", 234);

// n lines of two noisy channels; seed makes captures of the same size differ.
std::string capture(int n, int seed = 0) {
    std::string data;
    for (int i = 0; i < n; ++i) {
        const int a = (i * 37 + seed) % 101;
        const int b = (i * 53 + 2 * seed) % 97;
        data += std::to_string(i) + "e-4 1." + std::to_string(a) + " -0." + std::to_string(b) +
                " " + std::to_string(a % 7) + " 2." + std::to_string(b) + "\n";
    }
    return data;
}

// True when part is the start of whole, cut behind a line end (or empty).
bool is_whole_line_prefix(const std::string& part, const std::string& whole) {
    if (part.size() > whole.size() || whole.compare(0, part.size(), part) != 0) return false;
    return part.empty() || part.compare(part.size() - 2, 2, "\r\n") == 0;
}

// The report and result of an undisturbed run of data in a folder of its own,
// by one work thread: the bytes that every thread count gives.
struct Reference {
    std::string out;
    std::string result;
};
Reference reference_run(const std::string& label, const std::string& data) {
    const fs::path dir = testing::fresh_dir("reference_" + label);
    write_file(dir / "cap.txt", data);
    const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"}, {.threads = 1});
    EXPECT_EQ(run.status, 0);
    return {run.out, read_file(dir / "cap_out.txt")};
}

// Places where the system refuses the result file's lines once it holds room
// bytes.  Each case prepares the run's folder and the conditions the tool
// starts under; false when it cannot (mounting needs root's rights).
struct RefusedCase {
    const char* label;
    bool (*prepare)(const fs::path& dir, testing::RunSetup& setup, std::uint64_t room);
};

const RefusedCase kFullDevice = {"FullDevice",
                                 [](const fs::path& dir, testing::RunSetup&, std::uint64_t) {
                                     fs::create_symlink("/dev/full", dir / "cap_out.txt");
                                     return true;
                                 }};
// With the shell's default action for SIGXFSZ, which would kill the run.
const RefusedCase kFileSizeLimit = {
    "FileSizeLimit", [](const fs::path&, testing::RunSetup& setup, std::uint64_t room) {
        setup.file_size = room;
        return true;
    }};
// The input stays outside; only a link to it stands on the small file system.
const RefusedCase kSmallFileSystem = {
    "SmallFileSystem", [](const fs::path& dir, testing::RunSetup&, std::uint64_t room) {
        fs::create_directory(dir / "small");
        const std::string size = "size=" + std::to_string(room);
        if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, size.c_str()) != 0) return false;
        fs::create_symlink("../cap.txt", dir / "small" / "cap.txt");
        return true;
    }};

// A place, the capture's lines, the room the place leaves, and the work
// threads of the run (0: the test program's count).  A room of a megabyte
// takes several blocks of lines formatted by the threads before it refuses.
struct RefusedRun {
    RefusedCase place;
    int lines;
    std::uint64_t room;
    int threads;
};

std::vector<RefusedRun> refused_runs() {
    std::vector<RefusedRun> runs = {{kFullDevice, 3000, 0, 0},
                                    {kFileSizeLimit, 3000, 20000, 0},
                                    {kSmallFileSystem, 3000, 16384, 0}};
    constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
    for (const int threads : {1, 2, 7}) {
        runs.push_back({kFullDevice, 130000, 0, threads});
        runs.push_back({kFileSizeLimit, 130000, kMegabyte, threads});
        runs.push_back({kSmallFileSystem, 130000, kMegabyte, threads});
    }
    return runs;
}

std::string refused_run_name(const RefusedRun& run) {
    if (run.threads == 0) return run.place.label;
    return std::string(run.place.label) + "Later_" + std::to_string(run.threads) + "_threads";
}

class RefusedWrite : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(RefusedWrite, EndsWithError3AndWholeLinesOnly) {
    const RefusedRun& c = GetParam();
    const std::string data = capture(c.lines);
    const std::string label = refused_run_name(c);
    const Reference ref = reference_run(label, data);
    const fs::path dir = testing::fresh_dir("refused_" + label);
    write_file(dir / "cap.txt", data);
    testing::RunSetup setup{.threads = c.threads};
    if (!c.place.prepare(dir, setup, c.room)) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a small file system is mounted only with root's rights";
        FAIL() << "cannot prepare the case";
    }
    const bool small = fs::exists(dir / "small");
    const fs::path where = small ? dir / "small" : dir;
    const std::string name = small ? "small/cap.txt" : "cap.txt";

    const testing::ToolRun run = testing::run_tool(dir, {name}, setup);
    const std::string part =
        fs::is_regular_file(where / "cap_out.txt") && !fs::is_symlink(where / "cap_out.txt")
            ? read_file(where / "cap_out.txt")
            : "";
    if (small) ::umount2((dir / "small").c_str(), MNT_DETACH);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, kFileIoReport);
    // The whole report was on standard output before the failure.
    std::string expected_out = ref.out;
    if (small) {
        for (const std::string word : {"reading ", "writing "})
            expected_out.replace(expected_out.find(word + "cap"), word.size() + 3,
                                 word + "small/cap");
    }
    EXPECT_EQ(run.out, expected_out);
    EXPECT_GT(ref.result.size(), 16u << 10);
    EXPECT_LT(part.size(), ref.result.size());
    // A room of a megabyte keeps most of it.
    if (c.room >= (std::uint64_t{1} << 20)) {
        EXPECT_GT(part.size(), c.room * 3 / 4);
    }
    EXPECT_TRUE(is_whole_line_prefix(part, ref.result)) << part.size() << " bytes kept";
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedWrite, ::testing::ValuesIn(refused_runs()),
                         [](const ::testing::TestParamInfo<RefusedRun>& info) {
                             return refused_run_name(info.param);
                         });

TEST(ResultPlace, FifoWithoutReaderIsRefusedAtOnce) {
    const fs::path dir = testing::fresh_dir("fifo_result");
    write_file(dir / "s.txt", capture(10));
    ASSERT_EQ(::mkfifo((dir / "s_out.txt").c_str(), 0600), 0);
    const testing::ToolRun run = testing::run_tool(dir, {"s.txt"});
    EXPECT_EQ(run.status, 2);  // not testing::kHung
    EXPECT_EQ(run.err, kNotFoundReport);
}

TEST(ResultPlace, NullDeviceIsACompleteRun) {
    const fs::path dir = testing::fresh_dir("null_result");
    write_file(dir / "s.txt", capture(10));
    fs::create_symlink("/dev/null", dir / "s_out.txt");
    const testing::ToolRun run = testing::run_tool(dir, {"s.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// A reader of the report that goes away, or no standard output at all, does
// not keep the result from being written whole.
TEST(ResultPlace, ClosedStandardOutputStillGivesTheWholeResult) {
    const std::string data = capture(2000);
    const Reference ref = reference_run("closed_stdout", data);
    const fs::path dir = testing::fresh_dir("closed_stdout");
    write_file(dir / "cap.txt", data);
    const testing::ToolRun run = testing::run_tool(dir, {"cap.txt"}, {.close_stdout = true});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(read_file(dir / "cap_out.txt") == ref.result);
}

// A termination request aimed at the moment the old result file is emptied:
// the file is then empty or a run of whole lines of the new result, never a
// byte of the old one.  The test watches the file and sends the signal as
// soon as the tool changes it.
TEST(ResultPlace, SignalRightAfterEmptyingLeavesNothingOfTheOldFile) {
    const std::string data = capture(200000);
    const Reference ref = reference_run("emptying", data);
    const fs::path dir = testing::fresh_dir("emptying");
    write_file(dir / "cap.txt", data);
    const std::string old_result = "OLD 1\r\nOLD 2\r\n";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        write_file(dir / "cap_out.txt", old_result);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (dir / "cap_out.txt").c_str(), IN_MODIFY), 0);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        const pid_t pid = testing::start_tool(dir, {"cap.txt"}, null_fd, null_fd);
        ::close(null_fd);
        char event[sizeof(struct inotify_event) + 256];
        ASSERT_GT(::read(watch, event, sizeof event), 0);
        // Spread the moments over the first microseconds after the change.
        for (int spin = 0; spin < round * 500; ++spin) __asm__ volatile("");
        ::kill(pid, SIGTERM);
        const int status = testing::wait_status(pid);
        ::close(watch);
        const std::string left = read_file(dir / "cap_out.txt");
        EXPECT_TRUE(status == 13 || status == 0) << status;
        EXPECT_TRUE(is_whole_line_prefix(left, ref.result))
            << left.size() << " bytes: " << left.substr(0, 16);
    }
}

// Signals of the error table and signals whose default action ends the
// process: each ends the run as its rule says (its report and error number,
// or by the signal itself without a report), and the result keeps whole lines.
struct EndingSignalCase {
    const char* label;
    int signo;
    int status;
    const char* err;
};

const EndingSignalCase kEndingSignalCases[] = {
    {"Interrupt", SIGINT, 9, "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n"},
    {"Termination", SIGTERM, 13,
     "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n"},
    {"HangUp", SIGHUP, 128 + SIGHUP, ""},
    {"Quit", SIGQUIT, 128 + SIGQUIT, ""},
    {"User1", SIGUSR1, 128 + SIGUSR1, ""},
    {"User2", SIGUSR2, 128 + SIGUSR2, ""},
    {"Alarm", SIGALRM, 128 + SIGALRM, ""},
    {"VirtualAlarm", SIGVTALRM, 128 + SIGVTALRM, ""},
    {"Profiling", SIGPROF, 128 + SIGPROF, ""},
    {"ProcessorTime", SIGXCPU, 128 + SIGXCPU, ""},
    {"BusError", SIGBUS, 128 + SIGBUS, ""},
    {"RealTime", SIGRTMIN + 6, 128 + SIGRTMIN + 6, ""},
};

const Reference& fifo_reference() {
    static const Reference ref = reference_run("ending_signal", capture(100000));
    return ref;
}

class EndingSignal : public ::testing::TestWithParam<EndingSignalCase> {};

// A FIFO in the result file's place whose reader stops: the signal meets the
// tool in the middle of a block that the system has taken in part.  The
// reader then takes what comes up to the end.
TEST_P(EndingSignal, ResultFifoGetsWholeLinesOnly) {
    const EndingSignalCase& c = GetParam();
    const Reference& ref = fifo_reference();
    const fs::path dir = testing::fresh_dir(std::string("ending_fifo_") + c.label);
    write_file(dir / "cap.txt", capture(100000));
    // Two moments: in the first block, and in a later one.
    for (const std::size_t taken : {std::size_t{100000}, std::size_t{1500000}}) {
        SCOPED_TRACE(taken);
        fs::remove(dir / "cap_out.txt");
        ASSERT_EQ(::mkfifo((dir / "cap_out.txt").c_str(), 0600), 0);
        const int fifo = ::open((dir / "cap_out.txt").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        ::fcntl(fifo, F_SETFL, ::fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
        const fs::path out_path = dir.parent_path() / (std::string(c.label) + ".out");
        const fs::path err_path = dir.parent_path() / (std::string(c.label) + ".err");
        const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = testing::start_tool(dir, {"cap.txt"}, out_fd, err_fd);
        ::close(out_fd);
        ::close(err_fd);
        std::string got;
        testing::read_up_to(fifo, got, taken);
        ASSERT_TRUE(testing::wait_until_pipe_full(pid, fifo));
        ::kill(pid, c.signo);
        testing::read_to_end(fifo, got);
        ::close(fifo);
        EXPECT_EQ(testing::wait_status(pid), c.status);
        EXPECT_EQ(read_file(err_path), c.err);
        EXPECT_EQ(read_file(out_path), ref.out);
        EXPECT_GE(got.size(), taken);
        EXPECT_LT(got.size(), ref.result.size());
        EXPECT_TRUE(is_whole_line_prefix(got, ref.result)) << got.size() << " bytes";
    }
}

// A regular result file, the signal sent at moments spread over the writing.
TEST_P(EndingSignal, ResultFileKeepsWholeLinesAtAnyMoment) {
    const EndingSignalCase& c = GetParam();
    const Reference& ref = fifo_reference();
    const fs::path dir = testing::fresh_dir(std::string("ending_file_") + c.label);
    write_file(dir / "cap.txt", capture(100000));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        int out_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        const fs::path err_path = dir.parent_path() / (std::string(c.label) + ".err");
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = testing::start_tool(dir, {"cap.txt"}, out_pipe[1], err_fd);
        ::close(out_pipe[1]);
        ::close(err_fd);
        std::string out;
        EXPECT_TRUE(testing::read_until(out_pipe[0], out, "writing cap_out.txt\r\n"));
        ::usleep(static_cast<useconds_t>(round * 2000));
        ::kill(pid, c.signo);
        testing::read_to_end(out_pipe[0], out);
        ::close(out_pipe[0]);
        const int status = testing::wait_status(pid);
        EXPECT_TRUE(status == c.status || status == 0) << status;
        EXPECT_EQ(read_file(err_path), status == 0 ? "" : c.err);
        EXPECT_EQ(out, ref.out);
        const std::string part = read_file(dir / "cap_out.txt");
        EXPECT_TRUE(is_whole_line_prefix(part, ref.result)) << part.size() << " bytes";
        if (status == 0) {
            EXPECT_EQ(part.size(), ref.result.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EndingSignal, ::testing::ValuesIn(kEndingSignalCases),
                         [](const ::testing::TestParamInfo<EndingSignalCase>& info) {
                             return std::string(info.param.label);
                         });

// Started as nohup starts it, the run lives through a hang-up.
TEST(ResultPlace, HangUpIgnoredAtStartStaysIgnored) {
    const std::string data = capture(100000);
    const Reference& ref = fifo_reference();
    const fs::path dir = testing::fresh_dir("nohup");
    write_file(dir / "cap.txt", data);
    int out_pipe[2];
    ASSERT_EQ(::pipe(out_pipe), 0);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    const pid_t pid =
        testing::start_tool(dir, {"cap.txt"}, out_pipe[1], null_fd, {.hangup_ignored = true});
    ::close(out_pipe[1]);
    ::close(null_fd);
    std::string out;
    EXPECT_TRUE(testing::read_until(out_pipe[0], out, "writing cap_out.txt\r\n"));
    ::kill(pid, SIGHUP);
    testing::read_to_end(out_pipe[0], out);
    ::close(out_pipe[0]);
    EXPECT_EQ(testing::wait_status(pid), 0);
    EXPECT_EQ(out, ref.out);
    EXPECT_TRUE(read_file(dir / "cap_out.txt") == ref.result);
}

// Two runs whose inputs differ but whose result names agree ("cap.txt" and
// "cap"), started together: the file always holds one run's complete result.
TEST(ResultPlace, TwoRunsOnOneResultNameNeverMixTheirLines) {
    const std::string first = capture(100000, 0);
    const std::string second = capture(100000, 3);
    const std::string first_result = reference_run("mix_first", first).result;
    const std::string second_result = reference_run("mix_second", second).result;
    ASSERT_TRUE(first_result != second_result);
    const fs::path dir = testing::fresh_dir("mix");
    write_file(dir / "cap.txt", first);
    write_file(dir / "cap", second);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        const pid_t a = testing::start_tool(dir, {"cap.txt"}, null_fd, null_fd);
        const pid_t b = testing::start_tool(dir, {"cap"}, null_fd, null_fd);
        ::close(null_fd);
        EXPECT_EQ(testing::wait_status(a), 0);
        EXPECT_EQ(testing::wait_status(b), 0);
        const std::string result = read_file(dir / "cap_out.txt");
        EXPECT_TRUE(result == first_result || result == second_result) << result.size() << " bytes";
    }
}

#ifndef OPTCOMB_SANITIZED_BUILD
// (The sanitizers reserve terabytes of address space at start-up: there the
// tool cannot run under any such limit.)

// Address-space limits from just below what the program loader needs upwards:
// every run either never starts (the loader's own message, status 127),
// reports a lack of memory as error 4, or completes; none aborts.
TEST(ResultPlace, TightAddressSpaceIsOutOfMemoryNeverAnAbort) {
    const fs::path dir = testing::fresh_dir("address_space");
    write_file(dir / "cap.txt", capture(50));
    const auto status_at = [&](rlim_t limit) {
        return testing::run_tool(dir, {"cap.txt"}, {.address_space = limit});
    };
    // The least limit under which the program starts at all.
    rlim_t low = 1 << 20;
    rlim_t high = 256 << 20;
    ASSERT_EQ(status_at(high).status, 0);
    while (high - low > 4096) {
        const rlim_t mid = (low + high) / 2 / 4096 * 4096;
        (status_at(mid).status == 127 ? low : high) = mid;
    }
    // The report of error 4 at any line.
    const auto is_out_of_memory = [](const std::string& err) {
        const std::string head = "\nAborting due to runtime error 4 (out of memory) at line ";
        const std::string tail = " of optcomb()\n\n";
        if (err.size() <= head.size() + tail.size() || err.compare(0, head.size(), head) != 0 ||
            err.compare(err.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        const std::string line = err.substr(head.size(), err.size() - head.size() - tail.size());
        return line.find_first_not_of("0123456789") == std::string::npos;
    };
    int reports = 0;
    int completes = 0;
    // (Completing takes the budget's reserve of 4 MiB for the buffers beside
    // what the loader needs.)
    for (rlim_t limit = high - (64 << 10); limit < high + (8 << 20); limit += 32 << 10) {
        SCOPED_TRACE(limit);
        const testing::ToolRun run = status_at(limit);
        if (run.status == 127) continue;
        if (run.status == 0) {
            ++completes;
            continue;
        }
        EXPECT_EQ(run.status, 4);
        EXPECT_TRUE(is_out_of_memory(run.err)) << run.err;
        ++reports;
    }
    EXPECT_GT(reports, 0);
    EXPECT_GT(completes, 0);
}
#endif

}  // namespace
}  // namespace optcomb
