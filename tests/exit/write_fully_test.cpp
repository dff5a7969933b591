// Writing a whole block to a descriptor: a pipe that the caller handed over
// in non-blocking mode, with a slow reader, gets every byte in order, and
// its mode stays as the caller set it.
#include "exit/write_fully.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace optcomb {
namespace {

TEST(WriteFully, NonBlockingPipeWithSlowReaderGetsTheWholeBlockInOrder) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    std::string block(1 << 20, '\0');
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>('a' + k % 23);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
            got.append(buf, static_cast<std::size_t>(n));
            if (got.size() % (64 * 1024) < sizeof buf)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(write_fully(fds[1], block.data(), block.size()), block.size());
    EXPECT_NE(::fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(got == block) << got.size() << " bytes";
}

}  // namespace
}  // namespace optcomb
