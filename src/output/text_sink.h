// Destinations of text: standard output, handed to the system item by item,
// and buffered sinks that collect items until they are flushed.  Lines end
// with CR LF; nothing is ever added between items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace optcomb {

struct TextSink {
    int fd = 1;
    // Buffered sinks only: buf[0 .. len) waits to be written.  Standard output
    // has no buffer (buf == nullptr) and writes each item at once.
    char* buf = nullptr;
    std::size_t cap = 0;
    std::size_t len = 0;
};

// The standard-output sink.
TextSink& console_sink();

void put_text(TextSink& sink, std::string_view text, bool ends_line = false);
void put_single(TextSink& sink, float value, bool ends_line = false);
void put_double(TextSink& sink, double value, bool ends_line = false);
void put_int(TextSink& sink, std::int64_t value, bool ends_line = false);
void put_line_end(TextSink& sink);

// Hands what a buffered sink holds to the system; nothing for standard output.
void flush_sink(TextSink& sink);

}  // namespace optcomb
