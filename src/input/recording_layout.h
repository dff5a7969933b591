// SigMF recordings and collections as the tool reads them: the metadata of a
// recording (a .sigmf-meta JSON file beside its .sigmf-data samples) or of a
// collection of recordings (a .sigmf-collection naming one recording per
// stream), checked against its data files, as the layout of the samples in
// those files.  Nothing of a recording is ever read as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace optcomb {

// The parts of a complex sample as a data file holds them.
enum class PartType : std::uint8_t { f32, f64, i32, i16, i8 };

// One capture segment: its samples from sample_start on (counted in the data
// file, 0-based) follow header_bytes bytes that are not samples.
struct CaptureSegment {
    std::uint64_t sample_start = 0;
    std::uint64_t header_bytes = 0;
};

// One recording: its channels interleaved in its data file, instant by
// instant (re, im of channel 1, then of channel 2, ...).
struct StreamLayout {
    std::string meta_path;
    std::string data_path;
    std::string datatype;  // core:datatype as written
    PartType part = PartType::f32;
    bool big_endian = false;
    std::uint32_t part_bytes = 4;
    std::int64_t channels = 1;  // core:num_channels
    double sample_rate = 0.0;   // core:sample_rate
    std::uint64_t offset = 0;   // core:offset: the index of the first sample
    std::uint64_t trailing_bytes = 0;
    std::vector<CaptureSegment> segments;  // at least one, sample_start 0 first
    std::uint64_t data_bytes = 0;          // the data file's size
    std::int64_t samples = 0;              // instants in the data file
    // What the result's metadata carries over: the first capture's
    // core:datetime and core:frequency, where given.
    std::string datetime;
    bool has_frequency = false;
    double frequency = 0.0;

    std::uint64_t frame_bytes() const {
        return static_cast<std::uint64_t>(channels) * 2 * part_bytes;
    }
};

// A recording, or the streams of a collection in their listed order: its
// channels are those of every stream, one after the other.  The streams
// share their rate and their number of instants; the time stamps are those
// of the first stream.
struct RecordingLayout {
    std::string name;  // the .sigmf-meta or .sigmf-collection file
    bool collection = false;
    std::vector<StreamLayout> streams;
    std::int64_t channels = 0;
    std::int64_t samples = 0;
    double sample_rate = 0.0;
    std::uint64_t offset = 0;
};

// The kinds of input name: a recording (NAME.sigmf-meta or NAME.sigmf-data),
// a collection (NAME.sigmf-collection), or anything else (a text capture).
enum class CaptureKind : std::uint8_t { text, recording, collection };
CaptureKind capture_kind(std::string_view name);

// The metadata file of a recording named by its .sigmf-meta or .sigmf-data.
std::string recording_meta_name(std::string_view name);

// Reads the metadata of the recording or collection `name` (as capture_kind
// tells) and checks every data file against it.  Returns "" with layout
// filled, or the refusal: one line naming the file and the field or the
// fault ("rec.sigmf-meta: core:sample_rate missing").
std::string read_recording_layout(const std::string& name, RecordingLayout& layout);

}  // namespace optcomb
