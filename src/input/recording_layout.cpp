// Reading the metadata of SigMF recordings and collections (JSON, through
// nlohmann's library) and checking their data files against it.
#include "input/recording_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace optcomb {

namespace {

using Json = nlohmann::json;

// The suffixes keep their leading dot, so a recording's data file name and metadata file name turn
// into each other by swapping one suffix for the other, with nothing added between.
constexpr std::string_view kMetaSuffix = ".sigmf-meta";
constexpr std::string_view kDataSuffix = ".sigmf-data";
constexpr std::string_view kCollectionSuffix = ".sigmf-collection";
// Shown in the refusal of a datatype only; the forms accepted are those of kForms in
// parse_datatype, so a form added there has to be named here too.
constexpr const char* kSupportedTypes = "cf32_le, cf64_le, ci32_le, ci16_le, ci8 and the _be forms";

// A metadata file larger than this is refused rather than held.
constexpr std::size_t kMetaLimit = std::size_t{16} << 20;

// The first bytes of a Git LFS pointer, which a repository checked out
// without its large files holds in place of the data: its version line, which
// names the LFS site.
constexpr std::string_view kLfsPointer = "version https://git-lfs.github.com/";

// Below this, indices k and k + 1 divided by one rate give distinct doubles
// (their quotients lie more than a unit in the last place apart).
constexpr double kDistinctStamps = 4503599627370496.0;  // 2^52

// The size is compared first because substr throws when its start lies beyond the end, which the
// unsigned difference would be for a name shorter than the suffix. A name that is just the suffix
// matches.
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The directory part of a path, with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
    // The slash is kept so that callers can append a file name directly: "runs/a.sigmf-meta" gives
    // "runs/", and a bare name gives "", which leaves the appended name relative to the working
    // directory.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string system_reason(int error) {
    // The text is copied into a string at once, since a later strerror call may overwrite the
    // buffer it returned.
    return std::strerror(error);
}

// A refusal: the file, then what is wrong.
std::string refusal(const std::string& file, const std::string& what) {
    return file + ": " + what;
}

// The text of a JSON value as a refusal quotes it, cut when long.
std::string quoted(const Json& value) {
    std::string text = value.dump();
    // 57 bytes and the three dots make 60 again, so a quoted value never takes more than 60 bytes
    // of the message.
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Reads the whole small file at path into text; "" or the refusal.
std::string read_small_file(const std::string& path, std::string& text) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat below
    // then refuses it as not regular. For regular files the flag changes nothing here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refusal(path, "cannot open: " + system_reason(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refusal(path, "not a regular file");
    }
    // Tested before the resize, so that an oversized file costs no memory. A file of exactly 16
    // MiB is still read.
    if (static_cast<std::uint64_t>(info.st_size) > kMetaLimit) {
        ::close(fd);
        return refusal(path, "metadata larger than 16 MiB");
    }
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // A read may return fewer bytes than asked for, so the loop goes on from done until the size
    // fstat gave is reached. An interrupted read is repeated.
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // If the file turned out shorter than fstat said, this drops the zero bytes that the resize
    // put behind the last byte read, which the parser would otherwise see as part of the text.
    text.resize(done);
    return {};
}

// Parses text as JSON, keeping neither annotations nor anything else the
// tool does not read deep in the document.  "" or the refusal.
std::string parse_json(const std::string& path, const std::string& text, Json& out) {
    // Values below the top level's objects and arrays are kept only where the
    // tool reads them (global, captures, collection); annotations may be huge.
    const Json::parser_callback_t keep = [](int depth, Json::parse_event_t event, Json& parsed) {
        // At depth 1 the keys are those of the top-level object; false for a key makes the parser
        // discard the member with its value. Only the top-level "annotations" goes this way, and
        // its text must still be valid JSON. A key of that name deeper down is kept.
        if (event == Json::parse_event_t::key && depth == 1) return parsed != "annotations";
        return true;
    };
    try {
        out = Json::parse(text, keep);
    } catch (const Json::parse_error& error) {
        std::string what = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part behind the tag.
        const std::size_t tag = what.find("] ");
        if (tag != std::string::npos) what = what.substr(tag + 2);
        return refusal(path, "not JSON: " + what);
    }
    return {};
}

// A whole number of the object at key (fallback when absent), at least
// least: "" or what is wrong with it.
std::string whole_number(const Json& object, const char* key, std::uint64_t fallback,
                         std::uint64_t least, std::uint64_t& out) {
    const auto found = object.find(key);
    // Set before the lookup, so an absent key leaves the fallback in out; the fallback itself is
    // not held against least. After a refusal out may hold the refused number, so callers use it
    // only when the result is "".
    out = fallback;
    if (found == object.end()) return {};
    bool whole = false;
    // The parser stores a literal without a minus sign as unsigned, which covers the full 64-bit
    // range. A number written with a fraction, such as 2.0, is neither kind of integer and is
    // refused.
    if (found->is_number_unsigned()) {
        out = found->get<std::uint64_t>();
        whole = true;
    } else if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        out = static_cast<std::uint64_t>(found->get<std::int64_t>());
        whole = true;
    }
    // Both the kind and the range have to hold: core:num_channels of 0 with least 1 is whole but
    // too small, and gives "core:num_channels must be a whole number of at least 1, not 0".
    if (whole && out >= least) return {};
    return std::string(key) + " must be a whole number of at least " + std::to_string(least) +
           ", not " + quoted(*found);
}

// core:datatype: c, then f32, f64, i32 or i16 with _le or _be, or i8 alone.
bool parse_datatype(const std::string& type, StreamLayout& stream) {
    struct Form {
        std::string_view name;
        PartType part;
        std::uint32_t bytes;
    };
    static constexpr Form kForms[] = {{"cf32", PartType::f32, 4},
                                      {"cf64", PartType::f64, 8},
                                      {"ci32", PartType::i32, 4},
                                      {"ci16", PartType::i16, 2},
                                      {"ci8", PartType::i8, 1}};
    // No form's name begins another's, so at most one can match and the order of the table does
    // not matter. Once a name matches, the rest of the string decides alone.
    for (const Form& form : kForms) {
        const std::string_view t = type;
        if (t.substr(0, form.name.size()) != form.name) continue;
        const std::string_view order = t.substr(form.name.size());
        // One-byte parts have no byte order, so "ci8" must end there and "ci8_le" is refused; the
        // wider forms must name theirs, so "ci16_be" passes while a bare "ci16" is refused. The
        // stream is written only after this test.
        if (form.bytes == 1 ? !order.empty() : (order != "_le" && order != "_be")) return false;
        stream.part = form.part;
        stream.part_bytes = form.bytes;
        stream.big_endian = order == "_be";
        return true;
    }
    return false;
}

// The global object's fields of one recording.
std::string read_global(const std::string& path, const Json& global, StreamLayout& stream) {
    const auto type = global.find("core:datatype");
    if (type == global.end()) return refusal(path, "core:datatype missing");
    // The string test comes first because get<std::string> throws on a value of another type.
    if (!type->is_string() || !parse_datatype(type->get<std::string>(), stream))
        return refusal(path, "core:datatype " + quoted(*type) +
                                 " is not supported (supported: " + kSupportedTypes + ")");
    stream.datatype = type->get<std::string>();
    std::uint64_t channels = 0;
    std::string wrong = whole_number(global, "core:num_channels", 1, 1, channels);
    // Each further field is read only while wrong is empty, so the message names the first bad
    // field and no later call overwrites it.
    if (wrong.empty()) wrong = whole_number(global, "core:offset", 0, 0, stream.offset);
    if (wrong.empty())
        wrong = whole_number(global, "core:trailing_bytes", 0, 0, stream.trailing_bytes);
    if (!wrong.empty()) return refusal(path, wrong);
    // Checked while the count is still unsigned, before the cast to a signed type below.
    // read_recording_layout holds the sum over a collection's streams to the same limit.
    if (channels > 65536) return refusal(path, "core:num_channels beyond 65536");
    stream.channels = static_cast<std::int64_t>(channels);
    const auto metadata_only = global.find("core:metadata_only");
    // Only a boolean true refuses the recording; false, or a value of another type, is passed
    // over.
    if (metadata_only != global.end() && metadata_only->is_boolean() && metadata_only->get<bool>())
        return refusal(path, "core:metadata_only: a recording without samples");
    const auto rate = global.find("core:sample_rate");
    if (rate == global.end()) return refusal(path, "core:sample_rate missing");
    // The value is fetched only from a number, since get<double> throws on other types. Zero
    // stands in for those, and the test below then refuses them and quotes what was written.
    const double value = rate->is_number() ? rate->get<double>() : 0.0;
    if (!rate->is_number() || !std::isfinite(value) || !(value > 0.0))
        return refusal(path, "core:sample_rate must be a positive number, not " + quoted(*rate));
    stream.sample_rate = value;
    const auto dataset = global.find("core:dataset");
    if (dataset != global.end()) {
        if (!dataset->is_string() || dataset->get<std::string>().empty())
            return refusal(path, "core:dataset must be a file name, not " + quoted(*dataset));
        // Replaces the data path that read_stream derived from the metadata file's name, so
        // read_stream has to set that one before calling this. The name is taken relative to the
        // metadata file's directory.
        stream.data_path = directory_of(path) + dataset->get<std::string>();
    }
    return {};
}

// The captures: their segments (sample_start in order, header bytes), and
// the first one's datetime and frequency.
std::string read_captures(const std::string& path, const Json& meta, StreamLayout& stream) {
    stream.segments.clear();
    const auto captures = meta.find("captures");
    // Absent and empty captures both give one default segment, so segments is never empty after a
    // successful return; read_stream relies on that when it looks at the front one.
    if (captures == meta.end() || (captures->is_array() && captures->empty())) {
        stream.segments.push_back({});
        return {};
    }
    if (!captures->is_array()) return refusal(path, "\"captures\" must be a list of objects");
    std::size_t number = 0;
    for (const Json& capture : *captures) {
        // Counted from one for the messages, so the first entry of the list is "capture 1".
        ++number;
        const std::string which = "capture " + std::to_string(number) + " ";
        if (!capture.is_object()) return refusal(path, "\"captures\" must be a list of objects");
        CaptureSegment segment;
        std::string wrong = whole_number(capture, "core:sample_start", 0, 0, segment.sample_start);
        if (wrong.empty())
            wrong = whole_number(capture, "core:header_bytes", 0, 0, segment.header_bytes);
        if (!wrong.empty()) return refusal(path, which + wrong);
        // Two captures may begin at the same sample; only a step backwards is refused. Starts of
        // 0, 500, 500 pass, while 0, 500, 400 is refused at capture 3.
        if (!stream.segments.empty() && segment.sample_start < stream.segments.back().sample_start)
            return refusal(path, which + "core:sample_start before that of the capture before it");
        if (number == 1) {
            const auto datetime = capture.find("core:datetime");
            // A datetime or frequency of the wrong type is treated as absent rather than refused.
            // has_frequency is what tells a frequency of 0 from none given.
            if (datetime != capture.end() && datetime->is_string())
                stream.datetime = datetime->get<std::string>();
            const auto frequency = capture.find("core:frequency");
            if (frequency != capture.end() && frequency->is_number()) {
                stream.has_frequency = true;
                stream.frequency = frequency->get<double>();
            }
        }
        stream.segments.push_back(segment);
    }
    return {};
}

// The data file against the metadata: its size holds the headers, whole
// frames of samples and the trailing bytes, and it is not a Git LFS pointer.
std::string check_data_file(StreamLayout& stream) {
    const std::string& path = stream.data_path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refusal(path, "cannot open: " + system_reason(errno));
    struct stat info;
    // When fstat fails, info is left unread: regular is false, nothing is read from the file, and
    // the refusal follows once the descriptor is closed.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char head[64] = {};
    const ssize_t got = regular ? ::pread(fd, head, sizeof head, 0) : 0;
    ::close(fd);
    if (!regular) return refusal(path, "not a regular file");
    // Tested before the size, so that an unfetched file is reported as a pointer and not as one
    // whose bytes do not fit. A file shorter than the pointer's first part, or a failed pread (got
    // of -1), skips the comparison.
    if (got >= static_cast<ssize_t>(kLfsPointer.size()) &&
        std::string_view(head, kLfsPointer.size()) == kLfsPointer)
        return refusal(path, "a Git LFS pointer, not the samples (git lfs pull fetches them)");
    stream.data_bytes = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t headers = 0;
    for (const CaptureSegment& s : stream.segments) headers += s.header_bytes;
    const std::uint64_t frame = stream.frame_bytes();
    const std::uint64_t around = headers + stream.trailing_bytes;
    // The first half keeps the unsigned subtraction from wrapping and also refuses a file without
    // a single sample. For example, 920 bytes with 100 of headers and 20 trailing leave 800, which
    // at a frame of 8 bytes are 100 samples; 924 bytes would leave a remainder of 4 and be
    // refused.
    if (stream.data_bytes <= around || (stream.data_bytes - around) % frame != 0)
        return refusal(path, std::to_string(stream.data_bytes) +
                                 " bytes do not fit the metadata: " + std::to_string(headers) +
                                 " header and " + std::to_string(stream.trailing_bytes) +
                                 " trailing bytes around whole samples of " +
                                 std::to_string(stream.channels) + " channel" +
                                 (stream.channels == 1 ? "" : "s") + " of " + stream.datatype +
                                 " (" + std::to_string(frame) + " bytes each)");
    const std::uint64_t samples = (stream.data_bytes - around) / frame;
    for (std::size_t k = 0; k < stream.segments.size(); ++k) {
        // A start equal to the sample count is allowed: such a capture stands at the very end and
        // holds no samples. Refusals that stem from the metadata name meta_path, those about the
        // data file's size name path.
        if (stream.segments[k].sample_start > samples)
            return refusal(stream.meta_path,
                           "capture " + std::to_string(k + 1) + " begins at sample " +
                               std::to_string(stream.segments[k].sample_start) + ", beyond the " +
                               std::to_string(samples) + " samples of " + path);
    }
    if (samples > static_cast<std::uint64_t>(INT32_MAX))
        return refusal(path, std::to_string(samples) + " samples: more than 2^31 - 1");
    // The sum is taken in double because offset may be any 64-bit number, and an integer sum could
    // wrap round to a small value that passes.
    if (static_cast<double>(stream.offset) + static_cast<double>(samples) >= kDistinctStamps)
        return refusal(stream.meta_path,
                       "core:offset " + std::to_string(stream.offset) +
                           ": the samples' indices no longer step by one in double precision");
    // The index just behind the last sample gives the largest quotient, so if it is finite every
    // stamp is. With offset 0, 10^9 samples at 1e-300 Hz would reach 1e309, beyond the largest
    // double.
    if (!std::isfinite((static_cast<double>(stream.offset) + static_cast<double>(samples)) /
                       stream.sample_rate))
        return refusal(stream.meta_path, "core:sample_rate too small: the time stamps overflow");
    // The step between two samples must be a normal double, as smaller ones lose digits. A rate of
    // 1e308 gives a step of 1e-308, under DBL_MIN (about 2.2e-308), and is refused.
    if (!(1.0 / stream.sample_rate >= DBL_MIN))
        return refusal(stream.meta_path,
                       "core:sample_rate too large: the time stamps have no digits for it");
    stream.samples = static_cast<std::int64_t>(samples);
    return {};
}

// One recording from its metadata file.
std::string read_stream(const std::string& meta_path, StreamLayout& stream) {
    // Clears whatever the stream held, since the readers below set some fields, such as the
    // datetime and frequency, only when the metadata has them.
    stream = StreamLayout{};
    stream.meta_path = meta_path;
    std::string text;
    if (std::string e = read_small_file(meta_path, text); !e.empty()) return e;
    Json meta;
    if (std::string e = parse_json(meta_path, text, meta); !e.empty()) return e;
    // When the document is not an object, the end iterator stands for "not found", so the one test
    // below covers both cases.
    const auto global = meta.is_object() ? meta.find("global") : meta.end();
    if (global == meta.end() || !global->is_object())
        return refusal(meta_path, "no \"global\" object");
    // The path must end in kMetaSuffix, as its length is cut off unchecked. This is the default
    // location; read_global may replace it with core:dataset.
    stream.data_path =
        meta_path.substr(0, meta_path.size() - kMetaSuffix.size()) + std::string(kDataSuffix);
    if (std::string e = read_global(meta_path, *global, stream); !e.empty()) return e;
    if (std::string e = read_captures(meta_path, meta, stream); !e.empty()) return e;
    // The samples in front of the first capture, if any, have no header.
    if (stream.segments.front().sample_start != 0)
        stream.segments.insert(stream.segments.begin(), CaptureSegment{});
    // Last, because the size check needs the datatype, channels, trailing bytes and every
    // segment's header bytes from the steps above.
    return check_data_file(stream);
}

// The streams of a collection, each a recording named relative to it.
std::string read_collection(const std::string& path, RecordingLayout& layout) {
    std::string text;
    if (std::string e = read_small_file(path, text); !e.empty()) return e;
    Json document;
    if (std::string e = parse_json(path, text, document); !e.empty()) return e;
    const auto collection = document.is_object() ? document.find("collection") : document.end();
    if (collection == document.end() || !collection->is_object())
        return refusal(path, "no \"collection\" object");
    const auto streams = collection->find("core:streams");
    // An empty list is refused here, which is what makes streams.front() valid below and in
    // read_recording_layout.
    if (streams == collection->end() || !streams->is_array() || streams->empty())
        return refusal(path, "core:streams must be a list of recordings");
    for (const Json& entry : *streams) {
        // {"name": NAME, "hash": ...}, or [NAME, HASH].
        const Json* name = nullptr;
        // Only the name is used from either form; the hash is not compared with anything.
        if (entry.is_object() && entry.contains("name")) name = &entry["name"];
        if (entry.is_array() && entry.size() == 2) name = &entry[0];
        if (name == nullptr || !name->is_string() || name->get<std::string>().empty())
            return refusal(path, "core:streams: a stream without a \"name\"");
        StreamLayout stream;
        const std::string meta =
            directory_of(path) + name->get<std::string>() + std::string(kMetaSuffix);
        // The first stream that cannot be read ends the whole collection with its own refusal,
        // which names that stream's file and not the collection's.
        if (std::string e = read_stream(meta, stream); !e.empty()) return e;
        layout.streams.push_back(std::move(stream));
    }
    const StreamLayout& first = layout.streams.front();
    for (const StreamLayout& s : layout.streams) {
        // The rates are compared exactly, without a tolerance, so two that differ in the last bit
        // count as different.
        if (s.sample_rate != first.sample_rate || s.samples != first.samples) {
            char rates[96];
            // 17 significant digits tell any two different doubles apart, so rates that differ
            // only in their last bits still print differently in the message.
            std::snprintf(rates, sizeof rates,
                          "%.17g Hz and %lld samples against %.17g Hz and %lld", s.sample_rate,
                          static_cast<long long>(s.samples), first.sample_rate,
                          static_cast<long long>(first.samples));
            return refusal(path, "stream " + s.meta_path + " differs from the first: " + rates);
        }
    }
    return {};
}

}  // namespace

// Goes by the name alone, without opening the file, and the comparison is case-sensitive. Every
// name with none of the three suffixes is text.
CaptureKind capture_kind(std::string_view name) {
    if (ends_with(name, kMetaSuffix) || ends_with(name, kDataSuffix)) return CaptureKind::recording;
    if (ends_with(name, kCollectionSuffix)) return CaptureKind::collection;
    return CaptureKind::text;
}

std::string recording_meta_name(std::string_view name) {
    // Either file of a pair may be named: "a.sigmf-data" becomes "a.sigmf-meta", and any other
    // name comes back unchanged.
    if (ends_with(name, kDataSuffix)) {
        std::string meta(name.substr(0, name.size() - kDataSuffix.size()));
        meta += kMetaSuffix;
        return meta;
    }
    return std::string(name);
}

std::string read_recording_layout(const std::string& name, RecordingLayout& layout) {
    // Starts from a fresh layout, so streams and channels from an earlier use do not add to the
    // sums below. After a refusal the layout may be partly filled and must not be used.
    layout = RecordingLayout{};
    std::string refused;
    if (capture_kind(name) == CaptureKind::collection) {
        layout.name = name;
        layout.collection = true;
        refused = read_collection(name, layout);
    } else {
        layout.name = recording_meta_name(name);
        layout.streams.emplace_back();
        refused = read_stream(layout.name, layout.streams.front());
    }
    if (!refused.empty()) return refused;
    // Summed only after every stream was read without refusal, so each count is already between 1
    // and 65536.
    for (const StreamLayout& s : layout.streams) layout.channels += s.channels;
    if (layout.channels > 65536) return refusal(name, "more than 65536 channels in all");
    const StreamLayout& first = layout.streams.front();
    // The first stream can speak for all in length and rate, because read_collection refuses
    // streams that differ in either.
    layout.samples = first.samples;
    layout.sample_rate = first.sample_rate;
    layout.offset = first.offset;
    return {};
}

}  // namespace optcomb
