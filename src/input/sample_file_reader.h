// The two passes over the sample file: counting lines and channels, then
// reading every record and shifting it in frequency.  Where it can, the
// first pass reads the records along from the chunks it counts, and the
// second takes them over instead of reading the file again.
#pragma once

#include <cstdint>
#include <string>

#include "input/input_text_file.h"
#include "numeric/sample_set.h"

namespace optcomb {

struct SampleCounts {
    std::int64_t sample_count = 0;   // N: every line of the file
    std::int64_t channel_count = 0;  // M: (fields of the first line - 1) / 2
};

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

// First pass.  Ends the run with a failure report at kLineFirstOpen when the
// file cannot be opened, or (error 4) when the first line cannot be held.
SampleCounts count_sample_file(const std::string& name);

// Records that the first pass read, shifted by fc, from the chunks that it
// reads for the count anyway: into address space of its own (room for
// `room` records, no more than the run's memory budget holds, memory only
// where written), before N is known, so that the second pass need not read
// the file again.  No record is begun beyond the lines begun in the chunks
// read so far, so none behind the N-th.  Without arrays when the first pass
// only counted.
struct RecordsAhead {
    SampleSet samples;  // arrays for room records of channel_count channels
    std::int64_t room = 0;
    std::int64_t records = 0;  // begun
    bool ended = false;        // the input ended before the records stopped
};
void release_records_ahead(RecordsAhead& ahead);

// The first pass, reading the records ahead into `ahead` as it counts where
// it can (the first line lies in the first chunk, M >= 1, the address space
// is there).  The same counts and failures as count_sample_file.
SampleCounts count_sample_file(const std::string& name, double fc, RecordsAhead& ahead);

// What the second pass yields: the samples, and whether the file gave fewer
// records than it has lines (the run then stops with "error: file too short").
struct SampleReading {
    SampleSet samples;
    bool too_short = false;
};

// Second pass: creates the arrays (kLineSampleArrays; counts beyond the 32-bit
// range give error 4), opens the file (kLineSecondOpen) and reads the records.
SampleReading read_sample_file(const std::string& name, std::int64_t n, std::int64_t m, double fc);

// The second pass after a first pass that read records ahead: when they hold
// the first n records (or the file ended while they were read), the arrays
// are taken over with the checks and failures of their creation at
// kLineSampleArrays, cut to n records (the room behind them given back), and
// the file is opened again at kLineSecondOpen (and closed) so that a file
// that can no longer be opened fails there as before; otherwise they are
// released and the file is read again.
SampleReading read_sample_file(const std::string& name, std::int64_t n, std::int64_t m, double fc,
                               RecordsAhead& ahead);

}  // namespace optcomb
