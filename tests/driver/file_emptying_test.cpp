// A file opened emptied holds exactly what is written to it afterwards,
// whatever it held before, and the exit steps end an interrupted file there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/failure_report.h"
#include "driver/file_emptying.h"

namespace optcomb {
namespace {

// Runs open_emptied and end_file_at_position on real files in a temporary directory that each test
// gets afresh and removes afterwards. The tests open a file, write through the descriptor, end the
// file at the position reached, close it and read it back by name. The last test leaves the
// writing and ending to end_process, run in a forked child that has filled open_output_file.
class FileEmptying : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/optcomb_emptying_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const char* leaf) const { return dir_ + "/" + leaf; }

    static void put(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the caller opens it again.
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        // An empty file inserts no characters and sets the failbit of s, but str() still gives "".
        s << in.rdbuf();
        return s.str();
    }
    static void write_text(int fd, const std::string& text) {
        // A short write fails too. ASSERT_EQ leaves only this helper; the calling test runs on.
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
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
    {"OneByteWrittenOver", "x", "abc"},
    {"EmptyFile", "", "abc\r\n"},
    {"MissingFile", nullptr, "abc\r\n"},
    {"ShorterFileGrows", "ab", "a much longer text\r\n"},
};

TEST_F(FileEmptying, FileHoldsExactlyWhatWasWritten) {
    for (const EmptyingCase& c : kEmptyingCases) {
        SCOPED_TRACE(c.name);
        const std::string name = path(c.name);
        if (c.before != nullptr) put(name, c.before);
        const int fd = open_emptied(name.c_str());
        ASSERT_GE(fd, 0);
        write_text(fd, c.written);
        // Must follow the last write and precede close, as the descriptor's position decides the
        // length. In the first row 9 bytes go over 30, and the other 21 must vanish.
        end_file_at_position(fd);
        ::close(fd);
        EXPECT_EQ(get(name), c.written);
    }
}

TEST_F(FileEmptying, SymbolicLinkKeptAndItsTargetEmptied) {
    const std::string target = path("target.txt");
    const std::string link = path("link.txt");
    put(target, "old old old\r\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const int fd = open_emptied(link.c_str());
    ASSERT_GE(fd, 0);
    write_text(fd, "new\r\n");
    end_file_at_position(fd);
    ::close(fd);
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the target.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(get(target), "new\r\n");
}

TEST_F(FileEmptying, DeviceIsWrittenAndLeftAlone) {
    const int fd = open_emptied("/dev/null");
    ASSERT_GE(fd, 0);
    write_text(fd, "discarded\r\n");
    end_file_at_position(fd);
    EXPECT_EQ(::close(fd), 0);
}

TEST_F(FileEmptying, DirectoryCannotBeOpened) {
    EXPECT_EQ(open_emptied(dir_.c_str()), -1);
}

// An ending before any line was written leaves an empty file, not the byte
// kept from the old one.
TEST_F(FileEmptying, ExitStepsEndTheFileAtItsCommittedLines) {
    const std::string name = path("result.txt");
    put(name, " 1  2  3\r\n 4  5  6\r\n");
    for (const char* committed : {"", " 9  8  7\r\n"}) {
        SCOPED_TRACE(committed);
        // end_process ends the process that calls it, so a child makes the call and the test lives
        // on to read the file.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            static char buf[64];
            const std::string text = committed;
            text.copy(buf, sizeof buf);
            open_output_file.buf = buf;
            // Counts the bytes of buf that belong in the file: 0, then 10. The child writes
            // nothing itself, so those 10 can only arrive through end_process.
            open_output_file.committed = text.size();
            open_output_file.fd = open_emptied(name.c_str());
            end_process(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(get(name), committed);
    }
}

}  // namespace
}  // namespace optcomb
