// The system's share of a job: what a run of optcomb on FILE costs with no
// number read, computed or formatted.  It reads FILE twice through a 1 MiB
// buffer (counting line ends in the first pass), creates and touches arrays of
// the job's size (8 N + 8 N M + 8 N bytes, asked for huge pages as the tool
// asks), and replaces RESULT with BYTES bytes written in 1 MiB blocks, the
// old file emptied as the tool empties it.
// Usage: optcomb_io_floor FILE N M RESULT BYTES
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::uint64_t read_pass(const char* name, char* buf, bool count) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(name);
        std::exit(1);
    }
    std::uint64_t lines = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buf, kBlock);
        if (got <= 0) break;
        if (!count) continue;
        const char* p = buf;
        const char* const end = buf + got;
        while ((p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
    }
    ::close(fd);
    return lines;
}

// calloc and the huge-page request of the tool's arrays, then one write a page.
void touch_array(std::uint64_t bytes) {
    char* const block = static_cast<char*>(std::calloc(bytes, 1));
    if (block == nullptr) {
        std::fputs("out of memory\n", stderr);
        std::exit(1);
    }
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (bytes >= 4 * kHuge && end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    for (std::uint64_t k = 0; k < bytes; k += 4096) block[k] = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: optcomb_io_floor FILE N M RESULT BYTES\n", stderr);
        return 2;
    }
    const char* const file = argv[1];
    const std::uint64_t n = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t m = std::strtoull(argv[3], nullptr, 10);
    const char* const result = argv[4];
    const std::uint64_t bytes = std::strtoull(argv[5], nullptr, 10);

    char* const buf = static_cast<char*>(std::aligned_alloc(64, kBlock));
    if (buf == nullptr) return 1;
    const std::uint64_t lines = read_pass(file, buf, true);
    touch_array(8 * n);      // time stamps
    touch_array(4 * n * m);  // real parts
    touch_array(4 * n * m);  // imaginary parts
    read_pass(file, buf, false);
    touch_array(8 * n);  // combined signal

    std::memset(buf, '7', kBlock);
    // Emptied as the tool empties it: cut to its first byte, which the first
    // block covers.
    const int fd = ::open(result, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(result);
        return 1;
    }
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 1 &&
        ::ftruncate(fd, 1) != 0) {
        std::perror(result);
        return 1;
    }
    for (std::uint64_t left = bytes; left > 0;) {
        const std::size_t chunk = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
        if (::write(fd, buf, chunk) != static_cast<ssize_t>(chunk)) break;
        left -= chunk;
    }
    ::close(fd);
    std::printf("%llu lines\n", static_cast<unsigned long long>(lines));
    return 0;
}
