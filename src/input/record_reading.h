// The records of a text sample file read into the run's arrays, by the ladder
// of readings that README.md of this folder sets out: the fields taken as one
// stream, each record's time stamp stored (or matched against their step) and
// its samples shifted in frequency.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/input_text_file.h"
#include "numeric/sample_set.h"

namespace optcomb {

namespace detail {
struct RecordLoop;
}  // namespace detail

// Reads records from an open file into the arrays of samples (already created
// for n records of m channels, the stamps prepared by prepare_stamp_steps);
// returns the number of records begun.
std::int64_t read_sample_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                 SampleSet& samples);

// The same in steps, for a reading that stops and goes on (the records read
// ahead by the first pass): the records from where loop stands until loop.i
// is n or the input ends; then finish_records turns the records still
// waiting for the zero turn and returns the records read.
void continue_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                      SampleSet& samples, detail::RecordLoop& loop);
std::int64_t finish_records(std::int32_t m, double fc, SampleSet& samples,
                            const detail::RecordLoop& loop);

// The same for a slice of the file read on its own (record_slices.h): the
// records that the quick readings of whole lines take (lines of up to
// kSliceLineCharacters characters, the LF among them, each exactly one
// record), from where loop stands until loop.i is n, the text ends, or a
// line is met that they do not take (the file then stands at its start).
// finish_records ends them.
inline constexpr std::size_t kSliceLineCharacters = std::size_t{1} << 16;
void continue_slice_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                            SampleSet& samples, detail::RecordLoop& loop);

// Whether the records may be read in the instructions of AVX2, BMI1 and POPCNT
// where the processor has them (the default); false keeps them to the
// baseline set, as for tests of both.  The values read are the same.
void allow_wide_record_reading(bool allowed);

}  // namespace optcomb
