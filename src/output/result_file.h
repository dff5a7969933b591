// The result file: its name, derived from the input name, and its lines of
// time stamp and combined sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/cplx.h"
#include "numeric/sample_set.h"
#include "output/number_text.h"

namespace optcomb {

// The input name less a final ".txt", followed by "_out.txt".
std::string result_file_name(std::string_view input_name);

// The result file of a run: prints the "writing " line and creates the file
// (error 2 at kLineResultFile when it cannot be), writes one line per instant
// of samples (its time stamp, had a block at a time by time_stamps_at) with
// the real and imaginary part of combined, and hands the lines to the system
// in large blocks, the file ending behind its last complete line however the
// run ends (output_file.h); then closes it.  A refused write or close ends the
// run with error 3 at kLineResultFile.  digits: the significant digits of the
// lines' numbers; the default is a run's file, written by the quickest
// layouts.  With several work threads (work_threads.h) the lines are
// formatted by them in blocks and handed to the system in order by the
// caller's thread: the same bytes, and the same endings, for any count.
void write_result_file(std::string_view input_name, const SampleSet& samples,
                       const CplxVector& combined, LineDigits digits = {});

}  // namespace optcomb
