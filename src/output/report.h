// The console report: the "reading " line and the blocks that follow it, and
// the one-line messages of the two orderly stops.
#pragma once

#include <cstdint>
#include <string_view>

#include "numeric/cplx.h"

namespace optcomb {

void print_reading_line(std::string_view input_name, double fc, std::int64_t channel_count,
                        std::int64_t sample_count);
void print_signals_block(const CplxVector& mean, const float* snr_db, std::int32_t m);
void print_matrix_block(std::string_view title, const CplxMatrix& a, std::int32_t m);
void print_weights_block(std::string_view title, const CplxVector& v, std::int32_t m);
void print_combined_block(float mean_re, float mean_im, float snr_db);

// "filename missing": the command line holds no file name.
void print_filename_missing_line();
// "error: file too short": the file gave fewer records than it has lines.
void print_file_too_short_line();

// What --help and --version print.
void print_help_text();
void print_version_line(std::string_view version);

}  // namespace optcomb
