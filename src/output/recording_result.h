// The result of a recording, itself a SigMF recording: NAME_out.sigmf-data,
// the combined signal as cf32_le samples of one channel, and
// NAME_out.sigmf-meta, the input's rate, sample index, time and frequency
// with the run's figures in an "optcomb:" namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/cplx.h"

namespace optcomb {

// The base of the result's names: the input name less a final .sigmf-meta,
// .sigmf-data or .sigmf-collection, followed by "_out".
std::string recording_result_base(std::string_view input_name);

// What the result's metadata holds besides its samples.
struct RecordingResultFacts {
    std::string input_name;
    double sample_rate = 0.0;
    std::uint64_t offset = 0;  // the index of the first sample, as the input's
    std::string datetime;      // the input's first capture's, or ""
    bool has_frequency = false;
    double frequency = 0.0;  // the input's centre frequency
    double fc = 0.0;         // the shift, which moves the centre by -fc
    std::int32_t channels = 0;
    CplxVector means;
    const float* snr_db = nullptr;
    CplxVector norm_weights;
    float combined_mean_re = 0.0f;
    float combined_mean_im = 0.0f;
    float combined_snr_db = 0.0f;
};

// The metadata's text (JSON, ended with a line end).
std::string recording_result_meta(const RecordingResultFacts& facts);

// The result is written in three steps, as the text result is:
// open_recording_result prints the "writing " line naming the .sigmf-meta
// file, creates the data file under an exclusive lock (error 2 at
// kLineResultFile when either file cannot be created) and writes the
// metadata; write_recording_samples appends samples; close_recording_result
// hands the rest to the system and closes the file.  A refused write ends
// the run with error 3 at kLineResultFile, the data file holding whole
// samples only.
void open_recording_result(const RecordingResultFacts& facts);
void write_recording_samples(const float* re, const float* im, std::size_t count);
void close_recording_result();

}  // namespace optcomb
