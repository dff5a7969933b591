// Test helpers: what a piece of code writes on standard output, and the bytes
// of a file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace optcomb::test {

// Runs body with standard output sent to a temporary file; returns its bytes.
template <class Body>
std::string capture_stdout(Body body) {
    char path[] = "/tmp/optcomb_stdout_XXXXXX";
    const int tmp = ::mkstemp(path);
    if (tmp < 0) std::abort();
    ::unlink(path);
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(tmp, 1);
    body();
    ::dup2(saved, 1);
    ::close(saved);
    std::string bytes;
    char chunk[4096];
    ::lseek(tmp, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(tmp, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(tmp);
    return bytes;
}

// The whole content of a file ("" when it cannot be read).
inline std::string file_bytes(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    char chunk[1 << 16];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// A fresh directory under /tmp, removed with everything in it at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/optcomb_test_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) std::abort();
        path = tmpl;
    }
    ~TempDir() {
        const std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0)
            std::fputs("could not remove temporary directory\n", stderr);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace optcomb::test
