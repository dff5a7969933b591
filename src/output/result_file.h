// The result file: its name, derived from the input name, and its lines of
// time stamp and combined sample.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/cplx.h"

namespace optcomb {

// The input name less a final ".txt", followed by "_out.txt".
std::string result_file_name(std::string_view input_name);

// Prints the "writing " line, creates the file (error 2 at kLineResultFile
// when it cannot be) and writes N lines: time stamp, real and imaginary part
// (error 3 at kLineResultFile when the system refuses them).
void write_result_file(std::string_view input_name, const double* t, const CplxVector& combined,
                       std::int32_t n);

}  // namespace optcomb
