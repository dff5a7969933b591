// Writing items on a sink: standard output gets every line handed over whole
// as soon as its line end is put; a buffered sink collects items in its buffer.
#include "output/text_sink.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exit/exit_steps.h"
#include "exit/line_hand_over.h"
#include "exit/write_fully.h"
#include "output/number_text.h"

namespace optcomb {

namespace {

// Room for a report line of a few hundred channels; the buffer grows for longer ones.
char console_buffer[std::size_t{1} << 16];

}  // namespace

TextSink& console_sink() {
    static TextSink sink{1, console_buffer, sizeof console_buffer, 0, true};
    return sink;
}

namespace {

// The console's reader may go away (a pipe into head): what it refuses is lost
// without a message and the run goes on.
void write_all(int fd, const char* data, std::size_t size) {
    (void)write_fully(fd, data, size);
}

}  // namespace

void flush_sink(TextSink& sink) {
    if (sink.buf == nullptr || sink.len == 0) return;
    if (sink.whole_lines) {
        (void)hand_over_lines(console_line, sink.fd, sink.buf, sink.len);
        clear_lines_under_way(console_line);
    } else {
        write_all(sink.fd, sink.buf, sink.len);
    }
    sink.len = 0;
}

namespace {

// Room for need bytes in a sink of whole lines, so that its line stays in one
// piece; false when the memory cannot be had.
bool grow_sink(TextSink& sink, std::size_t need) {
    std::size_t cap = sink.cap > 0 ? sink.cap : 64;
    while (cap < need) {
        if (cap > SIZE_MAX / 2) return false;
        cap *= 2;
    }
    char* const grown = static_cast<char*>(std::malloc(cap));
    if (grown == nullptr) return false;
    std::memcpy(grown, sink.buf, sink.len);
    if (sink.owns_buf) std::free(sink.buf);
    sink.buf = grown;
    sink.cap = cap;
    sink.owns_buf = true;
    return true;
}

void emit(TextSink& sink, const char* data, std::size_t size) {
    if (sink.buf == nullptr) {
        write_all(sink.fd, data, size);
        return;
    }
    if (sink.len + size > sink.cap && !(sink.whole_lines && grow_sink(sink, sink.len + size))) {
        flush_sink(sink);
        if (size > sink.cap) {
            write_all(sink.fd, data, size);
            return;
        }
    }
    std::memcpy(sink.buf + sink.len, data, size);
    sink.len += size;
}

// Room for a number item, an integer's blank and a line end.
constexpr std::size_t kItemMax = kNumberTextMax + 3;

// A line is complete: a sink of whole lines hands it over.
void line_ended(TextSink& sink) {
    if (sink.whole_lines) flush_sink(sink);
}

// Appends the line end when the item ends its line, then hands the item over.
void emit_item(TextSink& sink, char* text, std::size_t n, bool ends_line) {
    if (ends_line) {
        text[n++] = '\r';
        text[n++] = '\n';
    }
    emit(sink, text, n);
    if (ends_line) line_ended(sink);
}

}  // namespace

void put_text(TextSink& sink, std::string_view text, bool ends_line) {
    if (!ends_line) {
        emit(sink, text.data(), text.size());
        return;
    }
    // Short texts go out together with their line end.
    char line[256];
    if (text.size() + 2 <= sizeof line) {
        std::memcpy(line, text.data(), text.size());
        emit_item(sink, line, text.size(), true);
        return;
    }
    emit(sink, text.data(), text.size());
    put_line_end(sink);
}

void put_single(TextSink& sink, float value, bool ends_line) {
    char text[kItemMax];
    emit_item(sink, text, format_single(value, text), ends_line);
}

void put_double(TextSink& sink, double value, bool ends_line) {
    char text[kItemMax];
    emit_item(sink, text, format_double(value, text), ends_line);
}

void put_int(TextSink& sink, std::int64_t value, bool ends_line) {
    char text[kItemMax];
    std::size_t n = format_int(value, text);
    text[n++] = ' ';
    emit_item(sink, text, n, ends_line);
}

void put_line_end(TextSink& sink) {
    emit(sink, "\r\n", 2);
    line_ended(sink);
}

}  // namespace optcomb
