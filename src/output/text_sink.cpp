// Writing items on a sink: standard output gets every item at once, the result
// file's sink collects them in its buffer.
#include "output/text_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/number_text.h"

namespace optcomb {

TextSink& console_sink() {
    static TextSink sink;
    return sink;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a refused write is lost without a message
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

namespace {

void emit(TextSink& sink, const char* data, std::size_t size) {
    if (sink.buf == nullptr) {
        write_all(sink.fd, data, size);
        return;
    }
    if (sink.len + size > sink.cap) {
        write_all(sink.fd, sink.buf, sink.len);
        sink.len = 0;
        if (size > sink.cap) {
            write_all(sink.fd, data, size);
            return;
        }
    }
    std::memcpy(sink.buf + sink.len, data, size);
    sink.len += size;
}

void end_item(TextSink& sink, bool ends_line) {
    if (ends_line) put_line_end(sink);
}

}  // namespace

void put_text(TextSink& sink, std::string_view text, bool ends_line) {
    emit(sink, text.data(), text.size());
    end_item(sink, ends_line);
}

void put_single(TextSink& sink, float value, bool ends_line) {
    char text[kNumberTextMax];
    emit(sink, text, format_single(value, text));
    end_item(sink, ends_line);
}

void put_double(TextSink& sink, double value, bool ends_line) {
    char text[kNumberTextMax];
    emit(sink, text, format_double(value, text));
    end_item(sink, ends_line);
}

void put_int(TextSink& sink, std::int64_t value, bool ends_line) {
    char text[kNumberTextMax + 1];
    std::size_t n = format_int(value, text);
    text[n++] = ' ';
    emit(sink, text, n);
    end_item(sink, ends_line);
}

void put_line_end(TextSink& sink) { emit(sink, "\r\n", 2); }

}  // namespace optcomb
