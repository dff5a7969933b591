// Destinations of text: standard output, handed to the system a whole line at
// a time as soon as the line is complete, and buffered sinks that collect
// items until they are flushed.  Lines end with CR LF; nothing is ever added
// between items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace optcomb {

struct TextSink {
    int fd = 1;
    // buf[0 .. len) waits to be written; without a buffer every item is
    // written at once.
    char* buf = nullptr;
    std::size_t cap = 0;
    std::size_t len = 0;
    // The buffer is handed over at every line end (standard output).  A line
    // longer than the buffer goes out in pieces, in order.  A line that is not
    // complete when the run ends is not written: the exit steps leave the
    // console with whole lines only.
    bool whole_lines = false;
};

// The standard-output sink.
TextSink& console_sink();

void put_text(TextSink& sink, std::string_view text, bool ends_line = false);
void put_single(TextSink& sink, float value, bool ends_line = false);
void put_double(TextSink& sink, double value, bool ends_line = false);
void put_int(TextSink& sink, std::int64_t value, bool ends_line = false);
void put_line_end(TextSink& sink);

// Hands what a buffered sink holds to the system.
void flush_sink(TextSink& sink);

}  // namespace optcomb
