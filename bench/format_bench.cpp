// Micro-benchmark of the number texts: ns per value of format_single and
// format_double against snprintf and std::to_chars on the values a run writes
// (samples of 1e-3 .. 1e1 as floats, time stamps i * 0.000125 as doubles),
// format_number at 9 digits (the general layout) on the same samples,
// and ns per result-file line, formatted into memory (one at a time, and as
// a run of lines) and written to a file by 1, 2, 4 and 8 work threads.
// With a result file as argument (optcomb_format_bench RESULT.txt) it times
// instead the lines of that file, formatted again from their values as the
// result file formats them, one by one and by blocks (the best of 7
// alternating passes), and checks both against the library (not with a
// second argument "fast", for callgrind: then one pass of each, the
// functions for --toggle-collect=*format_file_lines* / *format_file_blocks*).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "numeric/work_threads.h"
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

// The values of a result file's lines: time stamp, real and imaginary part.
struct FileLines {
    std::vector<double> t;
    std::vector<float> re, im;
};

bool read_result_file(const char* name, FileLines& lines) {
    std::FILE* in = std::fopen(name, "rb");
    if (in == nullptr) return false;
    char text[256];
    while (std::fgets(text, sizeof text, in) != nullptr) {
        char* p = text;
        lines.t.push_back(std::strtod(p, &p));
        lines.re.push_back(std::strtof(p, &p));
        lines.im.push_back(std::strtof(p, &p));
    }
    std::fclose(in);
    return true;
}

// Where the committed length goes, as in the result file's loop.
std::size_t committed_length;

// One pass over the lines as the result file writes them: into a buffer of
// 1 MiB, each line committed behind a signal fence; returns a checksum.
[[gnu::noinline]] std::size_t format_file_lines(const FileLines& lines, char* buf,
                                                std::size_t cap) {
    const std::size_t count = lines.t.size();
    optcomb::number_layout::StampHead head;
    std::size_t len = 0, sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (cap - len < optcomb::kResultLineMax) {
            sum += static_cast<unsigned char>(buf[len / 2]) + len;
            len = 0;
        }
        len += optcomb::number_layout::result_line_at(&lines.t[i], &lines.re[i], &lines.im[i],
                                                      buf + len, head);
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        committed_length = len;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    }
    return sum + len;
}

// The same by blocks of up to 4096 lines (result_lines), each block
// committed behind a signal fence.  With a sink, the lines are also handed
// to it block by block.
template <class Sink>
std::size_t format_file_blocks(const FileLines& lines, char* buf, std::size_t cap, Sink sink) {
    const std::size_t count = lines.t.size();
    optcomb::number_layout::StampHead head;
    std::size_t len = 0, sum = 0;
    for (std::size_t i = 0; i < count;) {
        std::size_t block = std::min<std::size_t>(count - i, 4096);
        if ((cap - len) / optcomb::kResultLineMax < block) {
            sum += static_cast<unsigned char>(buf[len / 2]) + len;
            len = 0;
        }
        char* const start = buf + len;
        char* const end = optcomb::number_layout::result_lines(&lines.t[i], &lines.re[i],
                                                               &lines.im[i], block, start, head);
        sink(start, end);
        len = static_cast<std::size_t>(end - buf);
        i += block;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        committed_length = len;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    }
    return sum + len;
}

[[gnu::noinline]] std::size_t format_file_blocks(const FileLines& lines, char* buf,
                                                 std::size_t cap) {
    return format_file_blocks(lines, buf, cap, [](const char*, const char*) {});
}

// The library's line of the same values.
std::size_t library_line(double t, float re, float im, char* out) {
    std::size_t len = 0;
    const auto put = [&](double v, int precision) {
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%.*g", precision, v);
        if (text[0] != '-') out[len++] = ' ';
        std::memcpy(out + len, text, static_cast<std::size_t>(n));
        len += static_cast<std::size_t>(n);
    };
    put(t, 16);
    out[len++] = ' ';
    put(static_cast<double>(re), 7);
    out[len++] = ' ';
    put(static_cast<double>(im), 7);
    out[len++] = '\r';
    out[len++] = '\n';
    return len;
}

int time_result_file(const char* name, bool check) {
    FileLines lines;
    if (!read_result_file(name, lines) || lines.t.empty()) {
        std::fprintf(stderr, "cannot read lines from %s\n", name);
        return 1;
    }
    const std::size_t count = lines.t.size();
    constexpr std::size_t kCap = std::size_t{1} << 20;
    std::vector<char> buf(kCap);
    // The lines once one by one and once by blocks, against the library.
    std::size_t wrong = 0, wrong_in_blocks = 0;
    if (check) {
        optcomb::number_layout::StampHead head;
        char ours[optcomb::kResultLineMax], theirs[128];
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t n = optcomb::number_layout::result_line_at(&lines.t[i], &lines.re[i],
                                                                         &lines.im[i], ours, head);
            const std::size_t m = library_line(lines.t[i], lines.re[i], lines.im[i], theirs);
            if (n != m || std::memcmp(ours, theirs, n) != 0) ++wrong;
        }
        std::size_t line = 0;
        format_file_blocks(lines, buf.data(), kCap, [&](const char* p, const char* end) {
            while (p < end) {
                const std::size_t m =
                    library_line(lines.t[line], lines.re[line], lines.im[line], theirs);
                if (static_cast<std::size_t>(end - p) < m || std::memcmp(p, theirs, m) != 0)
                    ++wrong_in_blocks;
                const char* next = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                p = next != nullptr ? next + 1 : end;
                ++line;
            }
        });
        if (line != count) wrong_in_blocks += count;
    }
    std::size_t sink = 0;
    double best = 1e30, best_blocks = 1e30;
    const int rounds = check ? 7 : 1;
    const auto ns_per_line = [&](auto format) {
        const auto start = std::chrono::steady_clock::now();
        sink += format(lines, buf.data(), kCap);
        const auto stop = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(stop - start).count() /
               static_cast<double>(count);
    };
    for (int round = 0; round < rounds; ++round) {
        best = std::min(best, ns_per_line([](const FileLines& l, char* b, std::size_t c) {
                            return format_file_lines(l, b, c);
                        }));
        best_blocks =
            std::min(best_blocks, ns_per_line([](const FileLines& l, char* b, std::size_t c) {
                         return format_file_blocks(l, b, c);
                     }));
    }
    std::printf("%zu lines of %s (best of %d):\n", count, name, rounds);
    std::printf("  one by one (result_line_at) %7.2f ns per line, %zu unlike the library\n", best,
                wrong);
    std::printf("  by blocks (result_lines)    %7.2f ns per line, %zu unlike the library\n",
                best_blocks, wrong_in_blocks);
    std::printf("(checksum %zu)\n", sink);
    return wrong == 0 && wrong_in_blocks == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return time_result_file(argv[1], argc < 3 || std::strcmp(argv[2], "fast") != 0);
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

    // The general layout, at 9 digits (those that tell every single apart).
    const double nine_ours = best_ns_per_value(
        samples,
        [](float v, char* o) { return optcomb::format_number(static_cast<double>(v), 9, o); },
        sink);
    const double nine_printf = best_ns_per_value(
        samples,
        [](float v, char* o) {
            return static_cast<std::size_t>(std::snprintf(o, 64, "%.9g", static_cast<double>(v)));
        },
        sink);
    const double nine_to_chars = best_ns_per_value(
        samples,
        [](float v, char* o) {
            return static_cast<std::size_t>(
                std::to_chars(o, o + 64, static_cast<double>(v), std::chars_format::general, 9)
                    .ptr -
                o);
        },
        sink);

    std::printf("ns per value (best of 5 passes over %zu values)\n", kCount);
    std::printf("%-28s %10s %10s %10s\n", "", "optcomb", "snprintf", "to_chars");
    std::printf("%-28s %10.1f %10.1f %10.1f\n", "single, samples 1e-3..1e1", single_ours,
                single_printf, single_to_chars);
    std::printf("%-28s %10.1f %10.1f %10.1f\n", "double, stamps i*0.000125", double_ours,
                double_printf, double_to_chars);
    std::printf("%-28s %10.1f %10.1f %10.1f\n", "9 digits, the same samples", nine_ours,
                nine_printf, nine_to_chars);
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
    optcomb::SampleSet stamped;
    stamped.sample_count = static_cast<std::int32_t>(kCount);
    stamped.stamp_store = stamps.data();
    constexpr int kThreadCounts[] = {1, 2, 4, 8};
    double best_line[std::size(kThreadCounts)];
    std::fflush(stdout);
    const int console = ::dup(1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);  // the "writing " lines
    for (std::size_t k = 0; k < std::size(kThreadCounts); ++k) {
        optcomb::set_work_thread_count(kThreadCounts[k]);
        best_line[k] = 1e30;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            optcomb::write_result_file(input, stamped, combined);
            const auto stop = std::chrono::steady_clock::now();
            best_line[k] =
                std::min(best_line[k],
                         std::chrono::duration<double, std::nano>(stop - start).count() / kCount);
        }
    }
    optcomb::set_work_thread_count(0);
    ::dup2(console, 1);
    ::close(null_fd);
    ::close(console);
    ::unlink(optcomb::result_file_name(input).c_str());
    for (std::size_t k = 0; k < std::size(kThreadCounts); ++k) {
        const std::string label =
            "write_result_file, " + std::to_string(kThreadCounts[k]) + " thr.";
        std::printf("%-28s %10.1f ns per line\n", label.c_str(), best_line[k]);
    }
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
