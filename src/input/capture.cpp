// The passes of a capture by its kind: a text sample file is the one kind
// today.  Another kind keeps its own state beside the text file's in
// CaptureState, and open_capture tells the kinds apart.
#include "input/capture.h"

#include <cstdlib>
#include <string>

#include "input/records_ahead.h"
#include "input/sample_file_reader.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

namespace detail {

struct CaptureState {
    SampleFilePasses text;
};

void release_capture_state(CaptureState* state) {
    if (state == nullptr) return;
    release_records_ahead(state->text.ahead);
    delete state;
}

}  // namespace detail

CaptureReading open_capture(const std::string& name, double fc) {
    CaptureReading reading;
    reading.state.reset(new detail::CaptureState);
    SampleFilePasses& text = reading.state->text;
    count_sample_file(name, fc, text);
    reading.sample_count = text.sample_count;
    reading.channel_count = text.channel_count;
    return reading;
}

CaptureSamples read_capture(CaptureReading& reading) {
    const SampleReading text = read_sample_file(reading.state->text);
    reading.state.reset();
    CaptureSamples samples;
    samples.samples = text.samples;
    samples.too_short = text.too_short;
    samples.mapped = text.taken_over;
    return samples;
}

void release_capture_samples(CaptureSamples& samples) {
    SampleSet& s = samples.samples;
    if (samples.mapped) {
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
    samples = CaptureSamples{};
}

}  // namespace optcomb
