// A capture as the run reads it, in two passes: opening it (open_capture)
// yields N and M, which the report's first line shows, and a reading that
// the second pass (read_capture) turns into the run's samples.  Which kind of
// capture a name holds, and how each kind is read, stays behind these two:
// today a text sample file (sample_file_reader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "numeric/sample_set.h"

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
// end, 4 when its first line cannot be held.
CaptureReading open_capture(const std::string& name, double fc);

// The run's samples, or that the capture gave fewer records than instants
// (the run then stops with "error: file too short").
struct CaptureSamples {
    SampleSet samples;
    bool too_short = false;
    bool mapped = false;  // the arrays lie in address space of their own (release_capture_samples)
};

// The second pass: the arrays of N records of M channels, each with the checks
// and failures of its creation at kLineSampleArrays (a count below 1 gives
// error 1, one beyond the memory the run may hold error 4), the capture
// opened again at kLineSecondOpen (the failures of open_capture), and every
// record read and shifted in frequency.  Consumes the reading.
CaptureSamples read_capture(CaptureReading& reading);

// Gives the arrays of the samples back to the system (a run keeps them to its
// end; for tests and tools that read more than one capture).
void release_capture_samples(CaptureSamples& samples);

}  // namespace optcomb
