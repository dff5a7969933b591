// A result file opened emptied holds exactly the lines written to it
// afterwards, whatever it held before; it is locked while it is written; and
// every ending leaves it with whole lines only.
#include "exit/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "exit/signal_handling.h"

namespace optcomb {
namespace {

char line_buffer[256];

class OutputFile : public ::testing::Test {
   protected:
    void SetUp() override {
        char pattern[] = "/tmp/optcomb_output_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* leaf) const { return dir_ + "/" + leaf; }

    static void put(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Puts text into the line buffer as the committed lines.
    static void commit(const std::string& text) {
        text.copy(line_buffer, sizeof line_buffer);
        commit_output_lines(text.size());
    }
    // Runs body in a child process and returns its exit status (-1 when it
    // did not exit).
    template <class Body>
    static int in_child(Body body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::_exit(0);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string dir_;
};

struct EmptyingCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* written;
};

const EmptyingCase kEmptyingCases[] = {
    {"LongerFileWrittenOver", " 1  2  3\r\n 4  5  6\r\n 7  8  9\r\n", " 0.5 -1\r\n"},
    {"LongerFileNothingWritten", "old text\r\n", ""},
    {"OneByteNothingWritten", "x", ""},
    {"OneByteWrittenOver", "x", "abc\r\n"},
    {"EmptyFile", "", "abc\r\n"},
    {"MissingFile", nullptr, "abc\r\n"},
    {"ShorterFileGrows", "ab", "a much longer text\r\n"},
};

TEST_F(OutputFile, HoldsExactlyWhatWasWritten) {
    for (const EmptyingCase& c : kEmptyingCases) {
        SCOPED_TRACE(c.name);
        const std::string name = path(c.name);
        if (c.before != nullptr) put(name, c.before);
        ASSERT_GE(open_output_file_emptied(name.c_str(), line_buffer), 0);
        commit(c.written);
        EXPECT_TRUE(write_committed_lines());
        EXPECT_TRUE(close_output_file());
        EXPECT_EQ(open_output_file.fd, -1);
        EXPECT_EQ(get(name), c.written);
    }
}

TEST_F(OutputFile, SymbolicLinkKeptAndItsTargetEmptied) {
    const std::string target = path("target.txt");
    const std::string link = path("link.txt");
    put(target, "old old old\r\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_GE(open_output_file_emptied(link.c_str(), line_buffer), 0);
    commit("new\r\n");
    EXPECT_TRUE(write_committed_lines());
    EXPECT_TRUE(close_output_file());
    struct stat info;
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(get(target), "new\r\n");
}

TEST_F(OutputFile, NullDeviceIsWritten) {
    ASSERT_GE(open_output_file_emptied("/dev/null", line_buffer), 0);
    commit("discarded\r\n");
    EXPECT_TRUE(write_committed_lines());
    EXPECT_TRUE(close_output_file());
}

TEST_F(OutputFile, FullDeviceRefusesTheLines) {
    ASSERT_GE(open_output_file_emptied("/dev/full", line_buffer), 0);
    commit("lost\r\n");
    EXPECT_FALSE(write_committed_lines());
    EXPECT_EQ(errno, ENOSPC);
    finish_output_file_at_exit();
    EXPECT_EQ(open_output_file.fd, -1);
}

TEST_F(OutputFile, CannotBeOpened) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    for (const std::string& name : {dir_, path("missing/x.txt"), path("fifo")}) {
        SCOPED_TRACE(name);
        // A FIFO without a reader is refused at once instead of waited for.
        EXPECT_EQ(open_output_file_emptied(name.c_str(), line_buffer), -1);
        EXPECT_EQ(open_output_file.fd, -1);
    }
}

TEST_F(OutputFile, IsLockedWhileOpen) {
    const std::string name = path("locked.txt");
    const auto lock_is_free = [&] {
        const int fd = ::open(name.c_str(), O_RDONLY);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    };
    ASSERT_GE(open_output_file_emptied(name.c_str(), line_buffer), 0);
    EXPECT_EQ(in_child([&] { ::_exit(lock_is_free() ? 1 : 0); }), 0);
    commit("x\r\n");
    EXPECT_TRUE(write_committed_lines());
    EXPECT_TRUE(close_output_file());
    EXPECT_EQ(in_child([&] { ::_exit(lock_is_free() ? 0 : 1); }), 0);
}

// The moments at which an ending can meet the file: described by what the
// line buffer holds, how much of it had reached the file, and how far the
// writer's bookkeeping had got.
struct EndingCase {
    const char* name;
    const char* old_file;   // the file before the run
    const char* written;    // the complete lines already written and accounted for
    const char* committed;  // the complete lines of the buffer
    std::size_t sent;       // bytes of the buffer already in the file
    bool accounted;         // the writer had already marked the buffer as written
    const char* expected;
};

const EndingCase kEndingCases[] = {
    // Right after the file was emptied: empty, never a byte of the old file.
    {"NothingYet", " 1  2  3\r\n 4  5  6\r\n", "", "", 0, false, ""},
    {"LinesWaitingAreWritten", "old\r\n", "", " 9  8\r\n 7  6\r\n", 0, false, " 9  8\r\n 7  6\r\n"},
    {"AfterEarlierBlocks", "", " 1\r\n", " 2\r\n 3\r\n", 0, false, " 1\r\n 2\r\n 3\r\n"},
    // A block cut by the system mid-line: its rest is written, whole lines stay.
    {"BlockPartlySent", "", " 1\r\n", " 2\r\n 3\r\n", 5, false, " 1\r\n 2\r\n 3\r\n"},
    // The block went out but the writer had not yet said so: not written twice.
    {"BlockSentNotYetAccounted", "", " 1\r\n", " 2\r\n 3\r\n", 8, true, " 1\r\n 2\r\n 3\r\n"},
};

TEST_F(OutputFile, EveryEndingKeepsWholeLinesOnly) {
    for (const EndingCase& c : kEndingCases) {
        SCOPED_TRACE(c.name);
        const std::string name = path("ending.txt");
        put(name, c.old_file);
        const int status = in_child([&] {
            const int fd = open_output_file_emptied(name.c_str(), line_buffer);
            if (fd < 0) ::_exit(99);
            commit(c.written);
            if (!write_committed_lines()) ::_exit(98);
            commit(c.committed);
            if (::write(fd, line_buffer, c.sent) != static_cast<ssize_t>(c.sent)) ::_exit(97);
            if (c.accounted) commit_output_lines(0);  // the writer's first step after a block
            end_process(0);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(get(name), c.expected);
    }
}

// A file of records (the samples of a SigMF result): an ending in the middle
// of a block keeps the whole records that reached the file and nothing of a
// record cut short.
TEST_F(OutputFile, EveryEndingKeepsWholeRecordsOnly) {
    const std::string name = path("records.bin");
    put(name, "an older and longer file");
    const int status = in_child([&] {
        const int fd = open_output_file_emptied(name.c_str(), line_buffer, 8);
        if (fd < 0) ::_exit(99);
        commit("AAAAAAAA");
        if (!write_committed_lines()) ::_exit(98);
        // Two records and a part of a third in the file, a fourth not yet.
        commit(std::string("BBBBBBBBCCCCCCCCDDDDDDDDEEEEEEEE", 32));
        if (::write(fd, line_buffer, 21) != 21) ::_exit(97);
        end_process(0);
    });
    EXPECT_EQ(status, 0);
    // The exit steps write the rest of the committed block, then keep whole records.
    EXPECT_EQ(get(name), "AAAAAAAABBBBBBBBCCCCCCCCDDDDDDDDEEEEEEEE");
    const int cut = in_child([&] {
        const int fd = open_output_file_emptied(name.c_str(), line_buffer, 8);
        if (fd < 0) ::_exit(99);
        commit("AAAAAAAABBB");  // a record cut short in the buffer itself
        end_process(0);
    });
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(get(name), "AAAAAAAA");
}

// A signal whose default action ends the process, sent while a block is in
// the file in part: the file is ended behind whole lines first, and the
// process still ends by that signal.
TEST_F(OutputFile, DefaultActionSignalEndsTheFileBehindItsLastWholeLine) {
    for (const int signo : {SIGHUP, SIGUSR1, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(signo);
        const std::string name = path("signalled.txt");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const struct rlimit no_core { 0, 0 };
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::signal(signo, SIG_DFL);
            install_signal_handling();
            const int fd = open_output_file_emptied(name.c_str(), line_buffer);
            if (fd < 0) ::_exit(99);
            commit(" 1\r\n");
            if (!write_committed_lines()) ::_exit(98);
            commit(" 2\r\n 3\r\n");
            if (::write(fd, line_buffer, 5) != 5) ::_exit(97);
            ::raise(signo);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signo);
        EXPECT_EQ(get(name), " 1\r\n 2\r\n 3\r\n");
    }
}

// A write cut short by a file-size limit ends the run with error 3, and the
// file keeps the complete lines before the cut.
TEST_F(OutputFile, RefusedWriteEndsTheFileBehindItsLastWholeLine) {
    const std::string name = path("limited.txt");
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, 2);
        const struct rlimit limit { 20, 20 };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(99);
        if (open_output_file_emptied(name.c_str(), line_buffer) < 0) ::_exit(98);
        commit(" 0.5 1\r\n 1.5 2\r\n 2.5 3\r\n");  // 24 bytes, cut after the 20th
        if (write_committed_lines()) ::_exit(97);
        abort_with_error(kErrFileIo, kLineResultFile);
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(get(name), " 0.5 1\r\n 1.5 2\r\n");
}

}  // namespace
}  // namespace optcomb
