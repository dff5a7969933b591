// The samples of a recording as the statistics, the combining and the result
// take them: its data files mapped, a block of instants at a time decoded
// into singles, shifted in frequency as the samples of a text capture are,
// with the time stamps of the one formula.  The values are those that the
// recording's text, as optcomb-prep writes it, gives the text reading:
//   - cf32 parts as they are; cf64 parts rounded to single; ci32 parts
//     rounded to single; ci16 and ci8 parts exactly;
//   - stamp i (0-based) is 0 + (core:offset + i) / core:sample_rate in double
//     precision, each operation rounded once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/recording_layout.h"
#include "numeric/sample_source.h"

namespace optcomb {

// The start of the time stamps: the recording's own time is not read into
// them (optcomb-prep's default start).
inline constexpr double kRecordingStart = 0.0;

// The time stamp of instant i of a recording.
inline double recording_stamp(const RecordingLayout& layout, std::int64_t i) {
    return kRecordingStart +
           static_cast<double>(layout.offset + static_cast<std::uint64_t>(i)) / layout.sample_rate;
}

// One stream's data file as mapped, and open for reading.
struct MappedStream {
    const unsigned char* data = nullptr;
    std::size_t bytes = 0;
    int fd = -1;
    std::int64_t first_channel = 0;  // its channels' place among the recording's
    // The mapped bytes below this have been handed back (their pages are
    // read again from the file when touched).
    mutable std::size_t released = 0;
};

struct RecordingSamples {
    const RecordingLayout* layout = nullptr;
    std::vector<MappedStream> streams;
    double fc = 0.0;
};

// Maps every data file of layout for reading; "" or the refusal naming the
// file that cannot be mapped.
std::string map_recording(const RecordingLayout& layout, double fc, RecordingSamples& samples);
void unmap_recording(RecordingSamples& samples);

// The recording as a source of samples: instant i's channels decoded, then
// shifted by fc at stamp i.
SampleSource recording_source(const RecordingSamples& samples);

// The stamps of instants first .. first + count - 1 into t.
void recording_stamps(const RecordingLayout& layout, std::int64_t first, std::int64_t count,
                      double* t);

}  // namespace optcomb
