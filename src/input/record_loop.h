// What the record loops share, whichever instructions they are compiled for:
// where a reading of records stands, the readings the loops fall back on, and
// every file that the loops (record_loops.h, plain_line_reading.h) use.
//
// Those two hold nothing but templates of the instruction set, and are
// compiled once for the baseline instructions (record_loops_baseline.cpp) and
// once for AVX2 (record_loops_wide.cpp), each time for an instruction-set
// type of that file alone, so that no copy made for one set can stand in for
// one made for the other when the program is linked.  What they use from
// elsewhere comes through this file, which record_loops_wide.cpp includes
// before it switches to AVX2: so every inline function of another file is
// compiled for the baseline instructions in every file.  They include nothing
// else.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "input/frequency_shift.h"
#include "input/input_text_file.h"
#include "input/long_field_reading.h"
#include "input/plain_line.h"
#include "input/plain_number.h"
#include "input/stamp_steps.h"
#include "input/zero_turn.h"
#include "numeric/sample_set.h"

namespace optcomb::detail {

// Records of lines longer than 63 characters read before short lines are
// tried again, and the lines of that length in a row after which they are
// read by the loop for them (a few among short ones are read one by one).
inline constexpr std::int32_t kLongLineRun = 4096;
inline constexpr int kLongLinesInARow = 8;

// Samples turned by the zero rotation at a time: a block that is still in the
// cache when it is turned.
inline constexpr std::int64_t kZeroTurnBlock = 1024;

// Where a reading of records stands: records read, the first record not yet
// turned (no frequency: a finite time stamp turns by exactly zero, and the
// records from `unturned` on wait for that turn, done over a block of them at
// once), and whether the lines are taken as short ones (at most 63
// characters).
struct RecordLoop {
    std::int32_t i = 0;
    std::int32_t unturned = 0;
    bool short_lines = true;
    // The digits of record 0's stamp, for the step that record 1 may set.
    StampDigits first_stamp{};
    bool first_by_digits = false;
};

// Stores stamp i, read as t (with its digits where it was taken by them),
// where the record loop does not: the stamps of records 0 and 1, which are
// always stored and may set the step, and those that do not follow it.
void keep_stamp(SampleSet& samples, RecordLoop& loop, std::int32_t i, double t,
                const StampDigits* digits);

// A record by the quick reading of its fields one by one (record_by_fields.h),
// else by the field readers; kept out of the record loops, so that their
// registers serve the quick reading of whole lines.
double read_other_record(InputTextFile& file, std::int32_t m, float* re, float* im);

// A record from one whole line of up to kSliceLineCharacters characters
// (record_reading.h) by the quick reading of its fields one by one
// (record_by_fields.h), the line consumed; false, the file untouched, where
// that reading does not take it.  For the readings of slices, which leave
// every other line to the one stream.
bool read_slice_record(InputTextFile& file, std::int32_t m, double& t, float* re, float* im);

// The records from where loop stands until loop.i is n or the input ends, in
// the baseline instructions or in those of AVX2, BMI1 and POPCNT (only where
// the processor has them, and OPTCOMB_PLAIN_FIELDS is defined).
void read_records_baseline(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                           SampleSet& samples, RecordLoop& loop);
void read_records_wide(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                       SampleSet& samples, RecordLoop& loop);

// The same for a slice of the file, by the quick readings of whole lines
// alone: stops at the first line that they do not take.
void read_slice_records_baseline(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                 SampleSet& samples, RecordLoop& loop);
void read_slice_records_wide(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                             SampleSet& samples, RecordLoop& loop);

}  // namespace optcomb::detail
