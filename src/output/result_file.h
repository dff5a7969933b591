// The result file: its name, derived from the input name, and its lines of
// time stamp and combined sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/cplx.h"
#include "output/number_text.h"

namespace optcomb {

// The input name less a final ".txt", followed by "_out.txt".
std::string result_file_name(std::string_view input_name);

// The result file is written in three steps, its lines in as many pieces as
// the caller likes (a run makes the combined signal a block at a time):
// open_result_file prints the "writing " line and creates the file (error 2
// at kLineResultFile when it cannot be); write_result_lines appends one line
// per instant: time stamp, real and imaginary part; close_result_file hands
// the rest to the system and closes the file.  A refused write or close ends
// the run with error 3 at kLineResultFile.  One result file at a time.
// digits: the significant digits of the lines' numbers; the default is a
// run's file, written by the quickest layouts.
void open_result_file(std::string_view input_name, LineDigits digits = {});
void write_result_lines(const double* t, const float* re, const float* im, std::size_t count);
void close_result_file();

// The three steps for a whole signal at once.
void write_result_file(std::string_view input_name, const double* t, const CplxVector& combined,
                       std::int32_t n);

}  // namespace optcomb
