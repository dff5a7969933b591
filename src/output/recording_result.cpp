// The SigMF result of a recording: its metadata (JSON, through nlohmann's
// library) and its samples, written into a large buffer that is handed to
// the system in blocks of whole samples, as the text result's lines are.
#include "output/recording_result.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "exit/output_file.h"
#include "exit/signal_handling.h"
#include "exit/write_fully.h"
#include "output/text_sink.h"

#ifndef OPTCOMB_VERSION
#define OPTCOMB_VERSION "0"
#endif

namespace optcomb {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kSuffixes[] = {".sigmf-meta", ".sigmf-data", ".sigmf-collection"};

// One sample of the data file: the real and the imaginary part as
// little-endian singles.
constexpr std::size_t kSampleBytes = 8;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kSamplesPerCommit = 4096;
alignas(64) char fallback_buffer[64 * 1024];

struct RecordingWriter {
    char* buf = nullptr;
    std::size_t cap = 0;
    std::size_t len = 0;
};
RecordingWriter writer;

[[noreturn]] void fail_writing() {
    abort_with_error(kErrFileIo, kLineResultFile);
}

// A single as the JSON number of its shortest text (null when not finite).
Json single_value(float v) {
    if (!std::isfinite(v)) return nullptr;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

Json complex_value(float re, float im) {
    return Json::array({single_value(re), single_value(im)});
}

Json complex_list(const CplxVector& v, std::int32_t m) {
    Json list = Json::array();
    for (std::int32_t j = 0; j < m; ++j) list.push_back(complex_value(v.re[j], v.im[j]));
    return list;
}

// The metadata file, written whole while no signal may cut it (a regular
// file; a device or a FIFO is simply written).  Returns 0, or the error
// number of the failure.
int write_meta_file(const std::string& name, const std::string& text) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return kErrFileNotFound;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const sigset_t ending = ending_signal_set();
    sigset_t saved;
    if (regular) sigprocmask(SIG_BLOCK, &ending, &saved);
    bool written = !regular || ::ftruncate(fd, 0) == 0;
    written = written && write_fully(fd, text.data(), text.size()) == text.size();
    written = (::close(fd) == 0 || errno == EINTR) && written;
    if (regular) sigprocmask(SIG_SETMASK, &saved, nullptr);
    return written ? 0 : kErrFileIo;
}

}  // namespace

std::string recording_result_base(std::string_view input_name) {
    std::string_view base = input_name;
    for (std::string_view suffix : kSuffixes) {
        if (base.size() >= suffix.size() && base.substr(base.size() - suffix.size()) == suffix) {
            base.remove_suffix(suffix.size());
            break;
        }
    }
    std::string name(base);
    name += "_out";
    return name;
}

std::string recording_result_meta(const RecordingResultFacts& f) {
    Json global = Json::object();
    global["core:datatype"] = "cf32_le";
    global["core:sample_rate"] = f.sample_rate;
    global["core:num_channels"] = 1;
    if (f.offset != 0) global["core:offset"] = f.offset;
    global["core:version"] = "1.2.0";
    global["core:recorder"] = std::string("optcomb ") + OPTCOMB_VERSION;
    global["core:description"] = "the optimum combination of the " + std::to_string(f.channels) +
                                 " channels of " + f.input_name;
    global["core:extensions"] =
        Json::array({Json{{"name", "optcomb"}, {"version", OPTCOMB_VERSION}, {"optional", true}}});
    global["optcomb:input"] = f.input_name;
    global["optcomb:fc"] = f.fc;
    global["optcomb:channels"] = f.channels;
    global["optcomb:channel_means"] = complex_list(f.means, f.channels);
    Json snr = Json::array();
    for (std::int32_t j = 0; j < f.channels; ++j) snr.push_back(single_value(f.snr_db[j]));
    global["optcomb:channel_snr_db"] = snr;
    global["optcomb:normalized_weights"] = complex_list(f.norm_weights, f.channels);
    global["optcomb:combined_mean"] = complex_value(f.combined_mean_re, f.combined_mean_im);
    global["optcomb:combined_snr_db"] = single_value(f.combined_snr_db);
    Json capture = Json::object();
    capture["core:sample_start"] = 0;
    if (!f.datetime.empty()) capture["core:datetime"] = f.datetime;
    // The shift moves what stood at -fc to the centre.
    if (f.has_frequency) capture["core:frequency"] = f.frequency - f.fc;
    Json meta = Json::object();
    meta["global"] = global;
    meta["captures"] = Json::array({capture});
    meta["annotations"] = Json::array();
    std::string text = meta.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    return text;
}

void open_recording_result(const RecordingResultFacts& facts) {
    const std::string base = recording_result_base(facts.input_name);
    const std::string meta = base + ".sigmf-meta";
    const std::string data = base + ".sigmf-data";

    // The name is on the console before either file is touched.
    TextSink& console = console_sink();
    put_line_end(console);
    put_text(console, "writing ");
    put_text(console, meta, true);

    writer = RecordingWriter{};
    writer.buf = static_cast<char*>(std::aligned_alloc(64, kBufferSize));
    writer.cap = kBufferSize;
    if (writer.buf == nullptr) {
        writer.buf = fallback_buffer;
        writer.cap = sizeof fallback_buffer;
    }
    // The data file first, under its lock: a second run on the same name
    // waits here, and writes its metadata only after this run has closed it.
    if (open_output_file_emptied(data.c_str(), writer.buf, kSampleBytes) < 0)
        abort_with_error(kErrFileNotFound, kLineResultFile);
    if (int err = write_meta_file(meta, recording_result_meta(facts)))
        abort_with_error(err, kLineResultFile);
}

void write_recording_samples(const float* re, const float* im, std::size_t count) {
    static_assert(std::endian::native == std::endian::little, "singles are stored as they are");
    std::size_t i = 0;
    while (i < count) {
        if (writer.cap - writer.len < kSampleBytes) {
            if (!write_committed_lines()) fail_writing();
            writer.len = 0;
        }
        const std::size_t room = (writer.cap - writer.len) / kSampleBytes;
        const std::size_t block = std::min({count - i, room, kSamplesPerCommit});
        char* out = writer.buf + writer.len;
        for (std::size_t k = 0; k < block; ++k) {
            std::memcpy(out + k * kSampleBytes, re + i + k, 4);
            std::memcpy(out + k * kSampleBytes + 4, im + i + k, 4);
        }
        writer.len += block * kSampleBytes;
        commit_output_lines(writer.len);
        i += block;
    }
}

void close_recording_result() {
    if (!write_committed_lines() || !close_output_file()) fail_writing();
    if (writer.buf != fallback_buffer) std::free(writer.buf);
    writer = RecordingWriter{};
}

}  // namespace optcomb
