// The two passes over a text sample file, the one kind of capture that
// capture.h opens today: counting its lines and channels, then reading every
// record and shifting it in frequency.  Where it can, the first pass reads
// the records along from the chunks it counts, and the second takes them over
// instead of reading the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input/record_slices.h"
#include "input/records_ahead.h"
#include "numeric/sample_set.h"

namespace optcomb {

// The number of fields of a line where only spaces separate fields, counted
// piece by piece: 1 plus every run of spaces between two non-space characters.
struct FieldCount {
    std::int64_t fields = 1;
    bool seen_field = false;  // a non-space character has been seen
    bool in_gap = false;      // spaces after a non-space character
};
void count_fields_in(FieldCount& count, const char* text, std::size_t size);

// The same for a whole line.
std::int64_t count_line_fields(const char* line, std::size_t size);

// A text sample file between its two passes: what the first learned and read
// along, for the second.
struct SampleFilePasses {
    std::int64_t sample_count = 0;   // N: every line of the file
    std::int64_t channel_count = 0;  // M: (fields of the first line - 1) / 2
    std::string name;                // opened again by the second pass
    double fc = 0.0;
    RecordsAhead ahead;  // empty where the first pass only counted
    TextSlices slices;   // the slices counted, where the file was counted in slices
};

// First pass.  Ends the run with a failure report at kLineFirstOpen when the
// file cannot be opened, or (error 4) when the first line cannot be held.
// With read_ahead (the default) the records are read along where they can be
// (the first line lies in the first chunk, M >= 1, the address space is
// there); without, the file is only counted, as for tests of both ways.
// With more than one work thread, a file of at least two slices' least size
// (of M >= 1) is counted in slices instead, several a thread, and read ahead by
// none: its second pass reads the slices on the threads (record_slices.h).
void count_sample_file(const std::string& name, double fc, SampleFilePasses& passes,
                       bool read_ahead = true);

// The same in slices cut at the given offsets (rising, the first 0), on the
// work threads there are, whatever the file's size: for tests of the slices'
// edges.  Counted as one stream where no room for the slices can be had.
void count_sample_file_in_slices(const std::string& name, double fc, SampleFilePasses& passes,
                                 const std::int64_t* starts, int count);

// What the second pass yields: the samples, whether the file gave fewer
// records than it has lines (the run then stops with "error: file too
// short"), and whether the arrays are the first pass's records ahead (in
// address space of their own) or were created by the second.
struct SampleReading {
    SampleSet samples;
    bool too_short = false;
    bool taken_over = false;
};

// Second pass: the arrays for N records of M channels, each with the checks
// and failures of its creation at kLineSampleArrays (counts beyond the 32-bit
// range give error 4), then the file opened again at kLineSecondOpen.  When
// the records ahead hold the first N records (or the file ended while they
// were read), their arrays are taken over, cut to N records, and the file is
// only opened and closed, so that a file that can no longer be opened fails
// there as before; otherwise they are given back, the arrays created and the
// records read.  A file counted in slices is read in them, where it is still
// the file counted.  passes.ahead is left empty.
SampleReading read_sample_file(SampleFilePasses& passes);

}  // namespace optcomb
