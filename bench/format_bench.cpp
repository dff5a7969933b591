// Micro-benchmark of the number texts: ns per value of format_single and
// format_double against snprintf and std::to_chars on the values a run writes
// (samples of 1e-3 .. 1e1 as floats, time stamps i * 0.000125 as doubles),
// and ns per result-file line, formatted into memory (one at a time, and as
// a run of lines) and written to a file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "output/number_layout.h"
#include "output/number_text.h"
#include "output/result_file.h"

namespace {

template <class Value, class Format>
double best_ns_per_value(const std::vector<Value>& values, Format format, std::size_t& sink) {
    char out[64];
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t total = 0;
        for (Value v : values) {
            total += format(v, out);
            sink += static_cast<unsigned char>(out[1]);
        }
        const auto stop = std::chrono::steady_clock::now();
        sink += total;
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count() /
                          static_cast<double>(values.size());
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    constexpr std::size_t kCount = 1000000;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> log_magnitude(-3.0, 1.0);
    std::vector<float> samples(kCount);
    for (auto& s : samples) {
        const float v = static_cast<float>(std::pow(10.0, log_magnitude(rng)));
        s = (rng() & 1) != 0 ? v : -v;
    }
    std::vector<double> stamps(kCount);
    for (std::size_t i = 0; i < kCount; ++i) stamps[i] = static_cast<double>(i) * 0.000125;

    std::size_t sink = 0;
    const double single_ours = best_ns_per_value(
        samples, [](float v, char* o) { return optcomb::format_single(v, o); }, sink);
    const double single_printf = best_ns_per_value(
        samples,
        [](float v, char* o) {
            return static_cast<std::size_t>(std::snprintf(o, 64, "%.7g", static_cast<double>(v)));
        },
        sink);
    const double single_to_chars = best_ns_per_value(
        samples,
        [](float v, char* o) {
            return static_cast<std::size_t>(
                std::to_chars(o, o + 64, static_cast<double>(v), std::chars_format::general, 7)
                    .ptr -
                o);
        },
        sink);
    const double double_ours = best_ns_per_value(
        stamps, [](double v, char* o) { return optcomb::format_double(v, o); }, sink);
    const double double_printf = best_ns_per_value(
        stamps,
        [](double v, char* o) {
            return static_cast<std::size_t>(std::snprintf(o, 64, "%.16g", v));
        },
        sink);
    const double double_to_chars = best_ns_per_value(
        stamps,
        [](double v, char* o) {
            return static_cast<std::size_t>(
                std::to_chars(o, o + 64, v, std::chars_format::general, 16).ptr - o);
        },
        sink);

    std::printf("ns per value (best of 5 passes over %zu values)\n", kCount);
    std::printf("%-28s %10s %10s %10s\n", "", "optcomb", "snprintf", "to_chars");
    std::printf("%-28s %10.1f %10.1f %10.1f\n", "single, samples 1e-3..1e1", single_ours,
                single_printf, single_to_chars);
    std::printf("%-28s %10.1f %10.1f %10.1f\n", "double, stamps i*0.000125", double_ours,
                double_printf, double_to_chars);
    // Whole result-file lines (time stamp, real and imaginary part): first
    // formatted into memory only, then written into a file under /tmp.
    std::vector<float> im(samples.rbegin(), samples.rend());
    std::vector<char> lines(std::size_t{1} << 20);
    double best_memory = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t len = 0;
        for (std::size_t i = 0; i < kCount; ++i) {
            if (lines.size() - len < optcomb::kResultLineMax) {
                sink += static_cast<unsigned char>(lines[len / 2]);
                len = 0;
            }
            len += optcomb::format_result_line(stamps[i], samples[i], im[i], lines.data() + len);
        }
        const auto stop = std::chrono::steady_clock::now();
        sink += len;
        best_memory = std::min(
            best_memory, std::chrono::duration<double, std::nano>(stop - start).count() / kCount);
    }
    std::printf("%-28s %10.1f ns per line\n", "format_result_line", best_memory);
    // The same as the result file formats them: one line after another,
    // the time stamps' integer digits carried from line to line.
    double best_run = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        optcomb::number_layout::StampHead head;
        std::size_t len = 0;
        for (std::size_t i = 0; i < kCount; ++i) {
            if (lines.size() - len < optcomb::kResultLineMax) {
                sink += static_cast<unsigned char>(lines[len / 2]);
                len = 0;
            }
            len += optcomb::number_layout::result_line_at(&stamps[i], &samples[i], &im[i],
                                                          lines.data() + len, head);
        }
        const auto stop = std::chrono::steady_clock::now();
        sink += len;
        best_run = std::min(
            best_run, std::chrono::duration<double, std::nano>(stop - start).count() / kCount);
    }
    std::printf("%-28s %10.1f ns per line\n", "result lines in a run", best_run);
    const optcomb::CplxVector combined{static_cast<std::int64_t>(kCount), samples.data(),
                                       im.data()};
    const std::string input = "/tmp/optcomb_format_bench_" + std::to_string(::getpid()) + ".txt";
    double best_line = 1e30;
    std::fflush(stdout);
    const int console = ::dup(1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);  // the "writing " lines
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        optcomb::write_result_file(input, stamps.data(), combined,
                                   static_cast<std::int32_t>(kCount));
        const auto stop = std::chrono::steady_clock::now();
        best_line = std::min(
            best_line, std::chrono::duration<double, std::nano>(stop - start).count() / kCount);
    }
    ::dup2(console, 1);
    ::close(null_fd);
    ::close(console);
    ::unlink(optcomb::result_file_name(input).c_str());
    std::printf("%-28s %10.1f ns per line\n", "write_result_file", best_line);
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
