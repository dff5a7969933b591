// The records that the first pass over a text sample file reads along from
// the chunks it counts anyway, into address space of their own, so that the
// second pass takes them over instead of reading the file again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/input_text_file.h"
#include "numeric/sample_set.h"

namespace optcomb {

// Records read ahead, shifted by fc: room for `room` records (no more than
// the run's memory budget holds, memory only where written), filled before N
// is known.  No record is begun beyond the lines begun in the chunks read so
// far, so none behind the N-th.  Without arrays when the first pass only
// counted.
struct RecordsAhead {
    SampleSet samples;  // arrays for room records of channel_count channels
    std::int64_t room = 0;
    std::int64_t records = 0;  // begun
    bool ended = false;        // the input ended before the records stopped
};

// Address space for the records ahead of a file of m channels (between 1 and
// INT32_MAX) whose first line takes first_line_bytes: twice the lines of the
// file if they were as long as its first (a capture's lines grow as its time
// stamps do), no more than the run's memory budget holds beside nothing else,
// nor than the 32-bit counts allow.  False, with ahead empty, when there is no
// room for even one record or the system refuses the address space.
bool reserve_records_ahead(RecordsAhead& ahead, int fd, std::size_t first_line_bytes,
                           std::int64_t m);

// Reads the records ahead from the text of file at its read position, while
// the tally counts the lines of every chunk that comes in: never more than the
// room holds, nor than the lines begun so far (the file has at least as
// many).  When the records have caught up with the lines begun while the
// chunk's text goes on (more records than lines), the reading stops, and the
// second pass reads the file again.
void read_records_ahead(InputTextFile& file, const LineTally& tally, double fc,
                        RecordsAhead& ahead);

// Whether the records ahead serve a second pass of n records of m channels:
// they hold the first n records, or the file ended while they were read.
bool records_ahead_serve(const RecordsAhead& ahead, std::int64_t n, std::int64_t m);

// The records ahead as the run's samples of n records (records_ahead_serve,
// the arrays already taken into the run's memory): the room behind them given
// back to the system, ahead left empty.
SampleSet take_records_ahead(RecordsAhead& ahead, std::int64_t n);

// Gives the address space of the records ahead back; ahead is left empty.
void release_records_ahead(RecordsAhead& ahead);

}  // namespace optcomb
