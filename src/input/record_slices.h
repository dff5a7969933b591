// A text sample file read in slices by the run's threads: the file cut at
// line starts, each slice's lines counted on its own by the first pass, and
// its records read on their own by the second wherever every line of the
// slice is one record of 2M + 1 fields that the quick reading of whole lines
// takes.  From the first line that is not, the records are read as one stream
// of fields again, from the same bytes, as a file read in one thread is, until
// the stream stands at the first line of a later slice with one record read
// for every line before it; the time stamps of the slices are joined into the
// step and odd stamps that one stream gives.  Every value, count and failure
// is that of the one stream.
#pragma once

#include <cstdint>

#include "input/input_text_file.h"
#include "numeric/sample_set.h"

namespace optcomb {

// The most slices a file is cut into.
inline constexpr int kMostSlices = 256;

// The slices of a text file as the first pass counted them, for the second.
struct TextSlices {
    int count = 0;  // 0: the file is read as one stream
    // Byte offsets of the slices' first lines; start[count] is the file's size.
    std::int64_t start[kMostSlices + 1] = {};
    std::int64_t lines[kMostSlices] = {};  // as count_text_lines counts them
    // The file as it was counted: the second pass reads the slices of that
    // file only (one that changed is read as one stream).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
};

// Offsets for kSlicesPerThread slices a thread, or as many as keep every
// slice within kSliceMost bytes where those are more (at most kMostSlices),
// of a file of `size` bytes, each of at least kSliceLeast bytes, into starts
// (kMostSlices of room); returns their count, 0 where one thread or one
// slice would read it.  The threads take the slices as they come free, so a
// thread held back (by page faults, by other work on the machine) leaves its
// share to the others instead of making them wait for its last slice, and
// the last slices of a large file end close together.
inline constexpr std::int64_t kSliceLeast = std::int64_t{1} << 20;
inline constexpr std::int64_t kSliceMost = std::int64_t{4} << 20;
inline constexpr int kSlicesPerThread = 8;
int proposed_slice_starts(std::int64_t size, int threads, std::int64_t* starts);

// Cuts the regular file open as fd at the proposed offsets (count of them, in
// rising order, the first 0; of a file whose arrays are expected to take
// about array_bytes), each moved on to the start of the next line
// (an offset just behind an LF stays; one that finds no LF within a slice's
// least size, or only the end of the file, is left out), and counts every
// slice's lines on the work threads.  False where no room for the reading can
// be had (the file is then counted as one stream).
bool count_text_slices(int fd, const std::int64_t* proposed, int count, std::uint64_t array_bytes,
                       TextSlices& slices);

// The chunk of the stream that a file counted in slices is opened with for
// its second pass: it is enlarged to kInputChunkSize (where the memory is
// there) once the slices hand over to the one stream.
inline constexpr std::size_t kSliceStreamChunk = 4096;

// The records of the counted slices of file (just opened, nothing read) into
// samples (created for n records of m channels, the stamps prepared), read
// and shifted by fc as read_sample_records reads them; returns the records
// begun.  A file that is no longer the one counted is read as one stream.
std::int64_t read_text_slices(InputTextFile& file, const TextSlices& slices, std::int32_t n,
                              std::int32_t m, double fc, SampleSet& samples);

}  // namespace optcomb
