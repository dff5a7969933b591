// A capture as the run reads it, in two passes: opening it (open_capture)
// yields N and M, which the report's first line shows, and a reading that
// the second pass (read_capture) turns into the run's samples.  Which kind of
// capture a name holds, and how each kind is read, stays behind these two: a
// text sample file (sample_file_reader.h), read into arrays, or a SigMF
// recording or collection (recording_layout.h, recording_samples.h), whose
// samples are decoded from its data files a block at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input/recording_layout.h"
#include "numeric/sample_set.h"
#include "numeric/sample_source.h"

namespace optcomb {

namespace detail {
struct CaptureState;
void release_capture_state(CaptureState* state);
}  // namespace detail

// A capture between its two passes.
struct CaptureReading {
    std::int64_t sample_count = 0;   // N: the capture's instants (a text file's lines)
    std::int64_t channel_count = 0;  // M
    // What the first pass keeps for the second, for read_capture alone.
    std::unique_ptr<detail::CaptureState, void (*)(detail::CaptureState*)> state{
        nullptr, detail::release_capture_state};
};

// The first pass over the capture of that name, with the shift frequency fc
// (it may read and shift the records along).  Ends the run with a failure
// report at kLineFirstOpen when the capture cannot be opened: error 2 when it
// cannot be read, 1 when it is no regular file or cannot be positioned to its
// end, 4 when its first line cannot be held.  A recording whose metadata
// or data files are malformed or unsupported ends it with error 5 and one
// line naming the file and the field.
CaptureReading open_capture(const std::string& name, double fc);

// The run's samples, or that the capture gave fewer records than instants
// (the run then stops with "error: file too short").
struct CaptureSamples {
    SampleSet samples;  // a text capture's arrays (none for a recording)
    bool too_short = false;
    bool mapped = false;  // the arrays lie in address space of their own (release_capture_samples)
    // The samples as the statistics and the combining take them: the arrays,
    // or the recording decoded a block at a time.
    SampleSource source;
    // A recording's layout (its rate, sample index, time and frequency for
    // the result), or nullptr for a text capture.
    const RecordingLayout* recording = nullptr;
    // What a recording's samples keep while the run reads them.
    std::unique_ptr<detail::CaptureState, void (*)(detail::CaptureState*)> state{
        nullptr, detail::release_capture_state};
};

// The second pass: the arrays of N records of M channels, each with the checks
// and failures of its creation at kLineSampleArrays (a count below 1 gives
// error 1, one beyond the memory the run may hold error 4), the capture
// opened again at kLineSecondOpen (the failures of open_capture), and every
// record read and shifted in frequency.  A recording's data files are mapped
// instead (error 5 when one cannot be) and nothing is read yet.  Consumes
// the reading.
CaptureSamples read_capture(CaptureReading& reading);

// Gives the arrays of the samples back to the system (a run keeps them to its
// end; for tests and tools that read more than one capture).
void release_capture_samples(CaptureSamples& samples);

}  // namespace optcomb
