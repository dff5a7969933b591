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
    // The buffer is handed over at every line end, as the exit steps' console
    // line (standard output).  It grows to hold the longest line, so that a
    // line goes out only once it is complete; only when memory for that runs
    // out does a longer line go out in pieces, in order.  A line that is not
    // complete when the run ends is not written, and one already begun is
    // completed: the exit steps leave the console with whole lines only.
    bool whole_lines = false;
    bool owns_buf = false;  // buf was grown from the heap
};

// The standard-output sink (the one sink of whole lines).
TextSink& console_sink();

void put_text(TextSink& sink, std::string_view text, bool ends_line = false);
void put_single(TextSink& sink, float value, bool ends_line = false);
void put_double(TextSink& sink, double value, bool ends_line = false);
void put_int(TextSink& sink, std::int64_t value, bool ends_line = false);
void put_line_end(TextSink& sink);

// Hands what a buffered sink holds to the system.
void flush_sink(TextSink& sink);

}  // namespace optcomb
