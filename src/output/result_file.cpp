// The result file: its name, and its lines of time stamp and combined sample,
// formatted straight into a large buffer that is handed to the system in blocks.
// A signal handler may write out the buffer's complete lines at any moment.
#include "output/result_file.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "driver/failure_report.h"
#include "driver/file_emptying.h"
#include "driver/signal_handling.h"
#include "output/number_layout.h"
#include "output/number_text.h"
#include "output/text_sink.h"

namespace optcomb {

namespace {

constexpr std::string_view kInputSuffix = ".txt";
constexpr std::string_view kResultSuffix = "_out.txt";

// The main buffer, and a small one for when that cannot be had.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kFallbackSize = 64 * 1024;
alignas(64) char fallback_buffer[kFallbackSize];

// Publishes len bytes of complete lines to the exit steps.  The fence keeps
// the compiler from storing the count before the bytes it covers.
inline void commit(std::size_t len) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    open_output_file.committed = len;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Hands the buffer to the system with the handled signals held back, so that
// a handler sees either the whole buffer still committed or nothing left.
void write_out(int fd, const char* buf, std::size_t len, const sigset_t& block) {
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &block, &saved);
    write_all(fd, buf, len);
    commit(0);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

std::string result_file_name(std::string_view input_name) {
    std::string_view base = input_name;
    if (base.size() >= kInputSuffix.size() &&
        base.substr(base.size() - kInputSuffix.size()) == kInputSuffix)
        base.remove_suffix(kInputSuffix.size());
    std::string name;
    name.reserve(base.size() + kResultSuffix.size());
    name.append(base);
    name.append(kResultSuffix);
    return name;
}

void write_result_file(std::string_view input_name, const double* t, const CplxVector& combined,
                       std::int32_t n) {
    const std::string name = result_file_name(input_name);

    // The name is on the console before the file is touched.
    TextSink& console = console_sink();
    put_line_end(console);
    put_text(console, "writing ");
    put_text(console, name, true);

    const int fd = open_emptied(name.c_str());
    if (fd < 0) abort_with_error(kErrFileNotFound, kLineResultFile);

    char* buf = static_cast<char*>(std::aligned_alloc(64, kBufferSize));
    std::size_t cap = kBufferSize;
    if (buf == nullptr) {
        buf = fallback_buffer;
        cap = kFallbackSize;
    }
    const sigset_t block = handled_signal_set();  // their handler writes out the buffer

    // From here on the exit steps write out buf[0 .. committed) and close fd.
    open_output_file.buf = buf;
    commit(0);
    open_output_file.fd = fd;

    std::size_t len = 0;
    const float* re = combined.re;
    const float* im = combined.im;
    number_layout::StampHead head;  // the integer digits of the last time stamp
    std::size_t i = 0;
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (i < count) {
        if (cap - len < kResultLineMax) {
            write_out(fd, buf, len, block);
            len = 0;
        }
        // As many lines as surely fit into the rest of the buffer.
        const std::size_t stop = std::min(count, i + (cap - len) / kResultLineMax);
        for (; i < stop; ++i) {
            len += number_layout::result_line_at(t + i, re + i, im + i, buf + len, head);
            commit(len);
        }
    }

    // The rest, then the file is no longer the exit steps' business.
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &block, &saved);
    write_all(fd, buf, len);
    open_output_file.fd = -1;
    commit(0);
    open_output_file.buf = nullptr;
    end_file_at_position(fd);
    ::close(fd);
    sigprocmask(SIG_SETMASK, &saved, nullptr);

    if (buf != fallback_buffer) std::free(buf);
}

}  // namespace optcomb
