// Items on the console and on a buffered sink: exact bytes, line ends, the
// integer's trailing blank, and a buffer that fills up between items.
#include "output/text_sink.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "capture_output.h"
#include "exit/exit_steps.h"

namespace optcomb {
namespace {

using test::capture_stdout;

TEST(ConsoleSink, ItemsAreWrittenWithoutSeparators) {
    const std::string out = capture_stdout([] {
        TextSink& s = console_sink();
        put_int(s, 0);
        put_int(s, -3);
        put_text(s, "x");
        put_single(s, 0.5f);
        put_single(s, -0.25f);
        put_double(s, 1e16, true);
        put_text(s, "", true);
        put_int(s, 2, true);
        put_line_end(s);
        put_single(s, -INFINITY, true);
    });
    EXPECT_EQ(out, " 0 -3 x 0.5-0.25 1e+16\r\n\r\n 2 \r\n\r\n-inf\r\n");
}

// Each line reaches the system as soon as it is complete, in one piece:
// nothing waits in a buffer while the later stages of a run work.
TEST(ConsoleSink, HandsEveryLineToTheSystemWhenComplete) {
    off_t after_text = -1, after_number = -1, after_line = -1, after_empty = -1;
    const std::string out = capture_stdout([&] {
        TextSink& s = console_sink();
        put_text(s, "reading ");
        after_text = ::lseek(1, 0, SEEK_CUR);
        put_single(s, 0.5f);
        after_number = ::lseek(1, 0, SEEK_CUR);
        put_int(s, 12, true);
        after_line = ::lseek(1, 0, SEEK_CUR);
        put_line_end(s);
        after_empty = ::lseek(1, 0, SEEK_CUR);
    });
    EXPECT_EQ(after_text, 0);
    EXPECT_EQ(after_number, 0);
    EXPECT_EQ(after_line, 18);
    EXPECT_EQ(after_empty, 20);
    EXPECT_EQ(out, "reading  0.5 12 \r\n\r\n");
}

// A line of more than the buffer holds goes out whole, in order.
TEST(ConsoleSink, LineLongerThanTheBufferKeepsItsItems) {
    std::string expected;
    const std::string out = capture_stdout([&] {
        TextSink& s = console_sink();
        for (int k = 0; k < 20000; ++k) put_single(s, static_cast<float>(k) * 0.5f);
        put_line_end(s);
    });
    for (int k = 0; k < 20000; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%.7g", static_cast<double>(k) * 0.5);
        expected += std::string(" ") + text;
    }
    EXPECT_TRUE(out == expected + "\r\n");
}

// A line longer than the console's buffer still reaches the system only
// once it is complete, in one hand-over.
TEST(ConsoleSink, LineLongerThanTheBufferGoesOutOnlyWhenComplete) {
    off_t before_end = -1;
    const std::string out = capture_stdout([&] {
        TextSink& s = console_sink();
        for (int k = 0; k < 30000; ++k) put_single(s, 0.125f);
        before_end = ::lseek(1, 0, SEEK_CUR);
        put_line_end(s);
    });
    EXPECT_EQ(before_end, 0);
    std::string expected;
    for (int k = 0; k < 30000; ++k) expected += " 0.125";
    EXPECT_TRUE(out == expected + "\r\n") << out.size() << " bytes";
}

// The run ends (a signal, a failure) while a line is being built: the console
// keeps its complete lines and nothing of the cut one.
TEST(ConsoleSink, EndingLeavesOnlyCompleteLines) {
    test::TempDir dir;
    const std::string path = dir.path + "/out.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
        TextSink& s = console_sink();
        put_text(s, "signals:", true);
        put_single(s, 0.5f);
        put_single(s, -0.25f);
        end_process(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(test::file_bytes(path), "signals:\r\n");
}

TEST(ConsoleSink, LongTextKeepsItsLineEnd) {
    const std::string text(1000, 'a');
    const std::string out = capture_stdout([&] { put_text(console_sink(), text, true); });
    EXPECT_EQ(out, text + "\r\n");
}

TEST(BufferedSink, CollectsItemsUntilFlushedAndKeepsTheirOrder) {
    test::TempDir dir;
    const std::string path = dir.path + "/sink.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    char buf[8];
    TextSink sink{fd, buf, sizeof buf, 0};

    put_text(sink, "abc");
    EXPECT_EQ(test::file_bytes(path), "");  // still in the buffer
    put_double(sink, 0.000125);             // does not fit: the buffer goes first
    put_text(sink, "0123456789", true);     // larger than the buffer
    put_int(sink, 7, true);
    flush_sink(sink);
    ::close(fd);
    EXPECT_EQ(test::file_bytes(path), "abc 0.0001250123456789\r\n 7 \r\n");
}

}  // namespace
}  // namespace optcomb
