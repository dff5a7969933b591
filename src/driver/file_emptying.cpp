// Emptying a file for writing by cutting it to one byte, and ending it at the
// write position.
#include "driver/file_emptying.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace optcomb {

int open_emptied(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 1) return fd;
    if (::ftruncate(fd, 1) == 0) return fd;
    ::close(fd);
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void end_file_at_position(int fd) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    struct stat info;
    if (position < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (info.st_size > position) (void)::ftruncate(fd, position);
}

}  // namespace optcomb
