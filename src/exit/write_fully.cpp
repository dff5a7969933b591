// Writing a whole block to a descriptor, however the system splits it.
#include "exit/write_fully.h"

#include <unistd.h>

#include <cerrno>

namespace optcomb {

std::size_t write_fully(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // a write that takes nothing would never end
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace optcomb
