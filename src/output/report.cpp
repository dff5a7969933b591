// The console report: the "reading " line and the blocks of signals, matrices,
// weights and the combined signal, each printed item by item on standard output.
#include "output/report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "numeric/work_threads.h"
#include "output/number_text.h"
#include "output/text_sink.h"

namespace optcomb {

namespace {

// A complex value: real part, imaginary part (each with its sign or blank).
void put_cplx(TextSink& out, float re, float im) {
    put_single(out, re);
    put_single(out, im);
}

// One element of a matrix row: its two parts and "j  ".  out: room for
// kElementMax bytes; returns the text's length.
constexpr std::size_t kElementMax = 2 * kNumberTextMax + 3;
std::size_t element_text(float re, float im, char* out) {
    char* p = out;
    p += format_single(re, p);
    p += format_single(im, p);
    p[0] = 'j';
    p[1] = ' ';
    p[2] = ' ';
    return static_cast<std::size_t>(p + 3 - out);
}

// A matrix this wide has its rows formatted by the run's threads, a few rows
// a thread at a time, and printed in order: the same lines, each handed over
// whole as the console takes every line.
constexpr std::int32_t kRowsByThreads = 48;
constexpr std::int32_t kRowsPerThread = 4;

void print_rows_one_by_one(TextSink& out, const CplxMatrix& a, std::int32_t m) {
    char text[kElementMax];
    for (std::int32_t j = 0; j < m; ++j) {
        const std::int64_t row = static_cast<std::int64_t>(j) * a.order;
        for (std::int32_t k = 0; k < m; ++k)
            put_text(out, std::string_view(text, element_text(a.re[row + k], a.im[row + k], text)));
        put_line_end(out);
    }
}

// The rows on the threads; false, nothing printed, where they cannot be had
// (one thread, or no memory for the rows' rooms).
bool print_rows_by_threads(TextSink& out, const CplxMatrix& a, std::int32_t m) {
    if (m < kRowsByThreads) return false;
    // A row's room, in whole cache lines; behind the rows, their lengths.
    const std::size_t row_bytes = (static_cast<std::size_t>(m) * kElementMax + 63) / 64 * 64;
    const int threads = threads_with_room(kRowsPerThread * (row_bytes + sizeof(std::size_t)));
    if (threads <= 1) return false;
    const std::int32_t wave = kRowsPerThread * threads;
    const std::size_t rows_bytes = static_cast<std::size_t>(wave) * row_bytes;
    char* const room = static_cast<char*>(
        std::malloc(rows_bytes + static_cast<std::size_t>(wave) * sizeof(std::size_t)));
    if (room == nullptr) return false;
    std::size_t* const length = reinterpret_cast<std::size_t*>(room + rows_bytes);
    for (std::int32_t first = 0; first < m; first += wave) {
        const std::int32_t rows = std::min(wave, m - first);
        run_tasks(rows, threads, [&](std::int64_t r, int) {
            const std::int64_t row = static_cast<std::int64_t>(first + r) * a.order;
            char* const line = room + static_cast<std::size_t>(r) * row_bytes;
            char* p = line;
            for (std::int32_t k = 0; k < m; ++k) p += element_text(a.re[row + k], a.im[row + k], p);
            length[r] = static_cast<std::size_t>(p - line);
        });
        for (std::int32_t r = 0; r < rows; ++r) {
            put_text(out,
                     std::string_view(room + static_cast<std::size_t>(r) * row_bytes, length[r]));
            put_line_end(out);
        }
    }
    std::free(room);
    return true;
}

// An empty line, then the block's title on a line of its own.
void put_title(TextSink& out, std::string_view title) {
    put_line_end(out);
    put_text(out, title, true);
}

}  // namespace

void print_reading_line(std::string_view input_name, double fc, std::int64_t channel_count,
                        std::int64_t sample_count) {
    TextSink& out = console_sink();
    put_text(out, "reading ");
    put_text(out, input_name);
    put_int(out, channel_count);
    put_text(out, "channels");
    put_int(out, sample_count);
    put_text(out, "samples");
    // A frequency of 0 (also -0) or NaN means no shift: nothing is shown.
    if (fc == 0.0 || std::isnan(fc)) {
        put_line_end(out);
        return;
    }
    put_text(out, " fc=");
    put_double(out, fc);
    put_text(out, " Hz", true);
}

void print_signals_block(const CplxVector& mean, const float* snr_db, std::int32_t m) {
    TextSink& out = console_sink();
    put_title(out, "signals:");
    for (std::int32_t j = 0; j < m; ++j) {
        put_cplx(out, mean.re[j], mean.im[j]);
        put_text(out, "j  ");
        put_single(out, snr_db[j]);
        put_text(out, " dB SNR", true);
    }
}

void print_matrix_block(std::string_view title, const CplxMatrix& a, std::int32_t m) {
    TextSink& out = console_sink();
    put_title(out, title);
    if (!print_rows_by_threads(out, a, m)) print_rows_one_by_one(out, a, m);
}

void print_weights_block(std::string_view title, const CplxVector& v, std::int32_t m) {
    TextSink& out = console_sink();
    put_title(out, title);
    for (std::int32_t j = 0; j < m; ++j) {
        put_cplx(out, v.re[j], v.im[j]);
        put_text(out, "j", true);
    }
}

void print_combined_block(float mean_re, float mean_im, float snr_db) {
    TextSink& out = console_sink();
    put_title(out, "combined signal:");
    put_cplx(out, mean_re, mean_im);
    put_text(out, "j  ");
    put_single(out, snr_db);
    put_text(out, " dB SNR", true);
}

void print_filename_missing_line() {
    put_text(console_sink(), "filename missing", true);
}

void print_help_text() {
    static constexpr std::string_view kLines[] = {
        "usage: optcomb FILE [fc=FREQUENCY]",
        "Combines the channels of a capture into one signal with the best attainable",
        "signal-to-noise ratio, prints a report and writes the combined signal.",
        "  FILE          a text capture: one line per instant, a time stamp in seconds, then",
        "                the real and imaginary part of every channel; or a SigMF recording",
        "                (NAME.sigmf-meta or NAME.sigmf-data) or collection",
        "                (NAME.sigmf-collection)",
        "  fc=FREQUENCY  first shift every sample by FREQUENCY Hz (anywhere, any letter case)",
        "The combined signal goes to NAME_out.txt (the name less a final .txt), or for a",
        "recording to NAME_out.sigmf-meta and NAME_out.sigmf-data.  See optcomb(1).",
    };
    TextSink& out = console_sink();
    for (std::string_view line : kLines) put_text(out, line, true);
}

void print_version_line(std::string_view version) {
    TextSink& out = console_sink();
    put_text(out, "optcomb ");
    put_text(out, version, true);
}

void print_file_too_short_line() {
    put_text(console_sink(), "error: file too short", true);
}

}  // namespace optcomb
