// The console report: the "reading " line and the blocks of signals, matrices,
// weights and the combined signal, each printed item by item on standard output.
#include "output/report.h"

#include <cmath>

#include "output/text_sink.h"

namespace optcomb {

namespace {

// A complex value: real part, imaginary part (each with its sign or blank).
void put_cplx(TextSink& out, float re, float im) {
    put_single(out, re);
    put_single(out, im);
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
    for (std::int32_t j = 0; j < m; ++j) {
        const std::int64_t row = static_cast<std::int64_t>(j) * a.order;
        for (std::int32_t k = 0; k < m; ++k) {
            put_cplx(out, a.re[row + k], a.im[row + k]);
            put_text(out, "j  ");
        }
        put_line_end(out);
    }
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
