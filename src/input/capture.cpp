// The passes of a capture by its kind: a text sample file, or a SigMF
// recording or collection (by the name's suffix), each with its own state in
// CaptureState.
#include "input/capture.h"

#include <cstdlib>
#include <string>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "input/input_text_file.h"
#include "input/recording_samples.h"
#include "input/records_ahead.h"
#include "input/sample_file_reader.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

namespace detail {

// Reads a capture in two passes that share one heap-held state. open_capture finds the sample and
// channel counts and leaves in the state what the second pass needs; read_capture then delivers
// the samples and takes the state out of the reading, so it can run only once per reading. A text
// capture drops the state there, while a recording carries it along in the returned
// CaptureSamples. A refused recording ends the process instead of returning.
struct CaptureState {
    SampleFilePasses text;
    bool is_recording = false;
    RecordingLayout layout;
    RecordingSamples recording;
};

// Both releases run whatever the kind, although open_capture fills only one side, and before
// delete, which destroys the members they work on.
void release_capture_state(CaptureState* state) {
    if (state == nullptr) return;
    release_records_ahead(state->text.ahead);
    unmap_recording(state->recording);
    delete state;
}

}  // namespace detail

CaptureReading open_capture(const std::string& name, double fc) {
    CaptureReading reading;
    reading.state.reset(new detail::CaptureState);
    if (capture_kind(name) != CaptureKind::text) {
        detail::CaptureState& state = *reading.state;
        state.is_recording = true;
        state.recording.fc = fc;
        // The file named must be there to be read, as a text capture must.
        const std::string named =
            capture_kind(name) == CaptureKind::collection ? name : recording_meta_name(name);
        // Only a missing file ends the run here; any other error is left to read_recording_layout.
        if (int err = check_text_input(named); err == kErrFileNotFound)
            abort_with_error(err, kLineFirstOpen);
        const std::string refused = read_recording_layout(name, state.layout);
        if (!refused.empty()) abort_with_refusal(kErrRecording, refused);
        reading.sample_count = state.layout.samples;
        reading.channel_count = state.layout.channels;
        return reading;
    }
    SampleFilePasses& text = reading.state->text;
    count_sample_file(name, fc, text);
    reading.sample_count = text.sample_count;
    reading.channel_count = text.channel_count;
    return reading;
}

CaptureSamples read_capture(CaptureReading& reading) {
    if (reading.state->is_recording) {
        CaptureSamples samples;
        detail::CaptureState& state = *reading.state;
        const std::string refused =
            map_recording(state.layout, state.recording.fc, state.recording);
        if (!refused.empty()) abort_with_refusal(kErrRecording, refused);
        samples.source = recording_source(state.recording);
        // Points into the state, so the state must move along: the move hands over ownership and
        // leaves the object at its address.
        samples.recording = &state.layout;
        samples.state = std::move(reading.state);
        return samples;
    }
    const SampleReading text = read_sample_file(reading.state->text);
    // The arrays in text are used after this, so they must not belong to the state.
    reading.state.reset();
    CaptureSamples samples;
    samples.samples = text.samples;
    samples.too_short = text.too_short;
    samples.mapped = text.taken_over;
    samples.source = planes_source(samples.samples);
    return samples;
}

void release_capture_samples(CaptureSamples& samples) {
    SampleSet& s = samples.samples;
    if (samples.mapped) {
        // Address space is given back by byte length: 1000 samples of 3 channels make 8000 bytes
        // of stamps and 12000 per plane.
        const auto count = static_cast<std::size_t>(s.sample_count);
        const auto planes = count * static_cast<std::size_t>(s.channel_count);
        release_address_space(s.stamp_store, count * sizeof(double));
        release_address_space(s.x_re, planes * sizeof(float));
        release_address_space(s.x_im, planes * sizeof(float));
    } else {
        std::free(s.stamp_store);
        std::free(s.x_re);
        std::free(s.x_im);
    }
    // Last, because s refers into samples; this also lets go of a recording's state.
    samples = CaptureSamples{};
}

}  // namespace optcomb
