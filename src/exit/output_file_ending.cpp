// The exit steps' part of the result file: its complete lines kept, nothing
// after them, on every way out of the run.
#include "exit/output_file_ending.h"

#include <sys/stat.h>
#include <unistd.h>

#include "exit/write_fully.h"

namespace optcomb {

OpenOutputFile open_output_file;

bool end_regular_file_at(int fd, std::int64_t offset) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= offset) return true;
    return ::ftruncate(fd, static_cast<off_t>(offset)) == 0;
}

void finish_output_file_at_exit() {
    const int fd = open_output_file.fd;
    if (fd < 0) return;
    open_output_file.fd = -1;
    const char* buf = open_output_file.buf;
    const std::size_t committed = open_output_file.committed;
    const std::int64_t base = open_output_file.base;
    if (!open_output_file.regular) {
        // A pipe or a device: the block under way goes out from where the
        // system stopped taking it, or a block not yet begun as a whole.
        const LinesUnderWay& block = open_output_file.block;
        if (block.size > 0)
            (void)write_at_exit(fd, block.data + block.sent, block.size - block.sent);
        else
            (void)write_at_exit(fd, buf, committed);
        ::close(fd);
        return;
    }
    // The write position tells how much of the committed block is in the file.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    std::size_t in_file = position > base ? static_cast<std::size_t>(position - base) : 0;
    if (in_file < committed) in_file += write_at_exit(fd, buf + in_file, committed - in_file);
    // From base on the file holds buf[0 .. in_file): keep it up to its last
    // line end, or its last whole record.
    std::size_t whole = in_file;
    const std::size_t record = open_output_file.record_bytes;
    if (record > 0)
        whole -= whole % record;
    else
        while (whole > 0 && buf[whole - 1] != '\n') --whole;
    (void)end_regular_file_at(fd, base + static_cast<std::int64_t>(whole));  // nothing more to do
    ::close(fd);
}

}  // namespace optcomb
