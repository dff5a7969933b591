// The slices of a text sample file: their cutting at line starts, the text
// of each read with CR LF joined as the one stream joins it, their lines
// counted and their records read on the work threads, and the joining of
// their time stamps and of the one-stream reading that takes over where a
// slice holds a line that is not one whole record.
#include "input/record_slices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "input/record_loop.h"
#include "input/record_reading.h"
#include "input/stamp_steps.h"
#include "numeric/memory_budget.h"
#include "numeric/time_stamps.h"
#include "numeric/work_threads.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

namespace {

// Bytes of the file read at a time into a slice's text: small, so that the
// rooms of many threads together stay below the few MiB that a run takes
// beside its arrays.
constexpr std::size_t kSliceChunk = std::size_t{128} << 10;
// The longest part of a line carried over from one chunk to the next: a line
// that the readings of a slice take is no longer, so it always lies whole in
// the carried part and the chunk behind it.
constexpr std::size_t kCarryMost = kSliceLineCharacters;
static_assert(kCarryMost < kSliceChunk);
// Room in front of a chunk's text for the part of a line carried over from
// the chunk before, a CR that the chunk before ended with, and the bytes that
// the quick conversions load in front of a field.
constexpr std::size_t kTextFront = kCarryMost + 2 * kInputHeadroom;
static_assert(kTextFront % 64 == 0 && kTextFront >= kCarryMost + 1 + kInputHeadroom);
// Zeroed room behind a chunk's text, as behind the one stream's.
constexpr std::size_t kTextBehind = kInputTailSlack;
constexpr std::size_t kTextBytes = kTextFront + kSliceChunk + kTextBehind;
// A thread's room: two texts, one read into while the other is read.
constexpr std::size_t kSliceRoom = 2 * kTextBytes;
static_assert(kSliceRoom <= kThreadRoomMost);

// Reads up to size bytes at offset; fewer only at the end of the file (or
// where the system fails, which ends the slice as the end of the file ends
// the stream).
std::size_t read_at(int fd, char* into, std::size_t size, std::int64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The text of one slice, chunk by chunk, in the shape of an input file whose
// buffer holds it (the record loops read it as they read the file's).
struct SliceText {
    int fd = -1;
    std::int64_t next = 0;  // the next byte of the slice to read
    std::int64_t stop = 0;  // the slice's end
    bool pending_cr = false;
    char* text = nullptr;   // the text being read
    char* other = nullptr;  // the one read into next
    InputTextFile view;     // buf = text, [pos, end): what is left to read
};

void open_slice_text(SliceText& s, int fd, std::int64_t start, std::int64_t stop, char* room) {
    s = SliceText{};
    s.fd = fd;
    s.next = start;
    s.stop = stop;
    s.text = room;
    s.other = room + kTextBytes;
    std::memset(room, 0, kTextFront + kTextBehind);
    // No file behind the view: once its text is read it is at its end.
    s.view.buf = s.text;
    s.view.pos = kTextFront;
    s.view.end = kTextFront;
    s.view.eof = true;
}

// The next chunk of the slice behind what is left of the text (at most
// kCarryMost characters): CR LF pairs joined into LF, a CR at a chunk's end
// held back until the next tells whether an LF follows, a CR at the slice's
// end an ordinary character.  False, the text untouched, when the slice
// holds no more.
bool next_slice_text(SliceText& s) {
    const std::size_t carry = s.view.end - s.view.pos;
    for (;;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(kSliceChunk, s.stop - s.next));
        char* const chunk = s.other + kTextFront;
        const std::size_t got = want > 0 ? read_at(s.fd, chunk, want, s.next) : 0;
        s.next += static_cast<std::int64_t>(got);
        if (got < want) s.stop = s.next;
        const bool carried_cr = s.pending_cr && (got == 0 || chunk[0] != '\n');
        if (got == 0 && !carried_cr) return false;
        const std::size_t front = carry + (carried_cr ? 1 : 0);
        std::size_t len = 0;
        if (got > 0 && std::memchr(chunk, '\r', got) == nullptr) {
            // The chunk as it was read, the carried text in front of it.
            std::memcpy(s.other + kTextFront - front, s.text + s.view.pos, carry);
            std::swap(s.text, s.other);
            len = got;
            s.pending_cr = false;
        } else {
            std::memmove(s.text + kTextFront - front, s.text + s.view.pos, carry);
            bool trailing_cr = false;
            if (got > 0) len = join_cr_lf(chunk, got, s.text + kTextFront, trailing_cr);
            s.pending_cr = trailing_cr;
        }
        if (carried_cr) s.text[kTextFront - 1] = '\r';
        s.view.buf = s.text;
        s.view.pos = kTextFront - front;
        s.view.end = kTextFront + len;
        std::memset(s.text + s.view.end, 0, kTextBehind);
        if (s.view.end - s.view.pos > carry) return true;
    }
}

// A thread beyond the caller's also takes the address space of its stack.
constexpr std::size_t kThreadShare = kSliceRoom + kWorkerStack;

// The rooms of the threads that read slices: as many as there is memory for
// beside the arrays created and those still to come (about `coming` bytes),
// at least the caller's (else none).
struct SliceRooms {
    char* room[kMostSlices] = {};
    int threads = 0;
    SliceRooms(int slices, std::uint64_t coming) {
        const std::uint64_t budget = memory_for_arrays();
        const std::uint64_t taken = array_bytes_created() + coming;
        const std::uint64_t spare = budget > taken ? budget - taken : 0;
        const auto helpers = static_cast<int>(std::min<std::uint64_t>(spare / kThreadShare, 64));
        const int most = std::min({slices, threads_with_room(kSliceRoom), helpers + 1});
        while (threads < most) {
            room[threads] = static_cast<char*>(std::aligned_alloc(64, kSliceRoom));
            if (room[threads] == nullptr) break;
            ++threads;
        }
    }
    ~SliceRooms() {
        for (int t = 0; t < threads; ++t) std::free(room[t]);
    }
    SliceRooms(const SliceRooms&) = delete;
    SliceRooms& operator=(const SliceRooms&) = delete;
};

// The start of the line that offset p falls in or begins, at or after p:
// behind the first LF at p - 1 or later; -1 when none lies within a slice's
// least size, or only the end of the file follows.
std::int64_t line_start_from(int fd, std::int64_t p, std::int64_t size, char* block,
                             std::size_t block_size) {
    std::int64_t at = p - 1;
    while (at < size && at < p + kSliceLeast) {
        const std::size_t got = read_at(fd, block, block_size, at);
        if (got == 0) return -1;
        const void* lf = std::memchr(block, '\n', got);
        if (lf != nullptr) {
            const std::int64_t start = at + (static_cast<const char*>(lf) - block) + 1;
            return start < size ? start : -1;
        }
        at += static_cast<std::int64_t>(got);
    }
    return -1;
}

}  // namespace

int proposed_slice_starts(std::int64_t size, int threads, std::int64_t* starts) {
    if (threads < 2) return 0;
    std::int64_t count = std::max<std::int64_t>(std::int64_t{threads} * kSlicesPerThread,
                                                (size + kSliceMost - 1) / kSliceMost);
    count = std::min<std::int64_t>({count, kMostSlices, size / kSliceLeast});
    if (count < 2) return 0;
    for (std::int64_t k = 0; k < count; ++k) starts[k] = size / count * k;
    return static_cast<int>(count);
}

namespace {

// Whether the file open as fd is still the one that was counted.
bool same_file_as_counted(int fd, const TextSlices& slices) {
    struct stat info;
    return ::fstat(fd, &info) == 0 && info.st_size == slices.start[slices.count] &&
           static_cast<std::uint64_t>(info.st_dev) == slices.device &&
           static_cast<std::uint64_t>(info.st_ino) == slices.inode &&
           info.st_mtim.tv_sec == slices.changed_s && info.st_mtim.tv_nsec == slices.changed_ns;
}

}  // namespace

bool count_text_slices(int fd, const std::int64_t* proposed, int count, std::uint64_t array_bytes,
                       TextSlices& slices) {
    slices = TextSlices{};
    struct stat info;
    if (::fstat(fd, &info) != 0) return false;
    const std::int64_t size = info.st_size;
    slices.device = static_cast<std::uint64_t>(info.st_dev);
    slices.inode = static_cast<std::uint64_t>(info.st_ino);
    slices.changed_s = info.st_mtim.tv_sec;
    slices.changed_ns = info.st_mtim.tv_nsec;
    SliceRooms rooms(std::min(count, kMostSlices), array_bytes);
    if (rooms.threads == 0) return false;
    // The starts, found with the first room's text as the block read: a few
    // KiB at a time, as a line's end is near (a file of hundreds of slices
    // reads no more than it needs on the caller's thread).
    constexpr std::size_t kSearchBlock = 4096;
    int cut = 0;
    for (int k = 0; k < count && cut < kMostSlices; ++k) {
        const std::int64_t p = proposed[k];
        const std::int64_t start =
            p <= 0 ? 0 : line_start_from(fd, p, size, rooms.room[0], kSearchBlock);
        if (start < 0 || (cut > 0 && start <= slices.start[cut - 1])) continue;
        slices.start[cut++] = start;
    }
    if (cut == 0) slices.start[cut++] = 0;
    slices.count = cut;
    slices.start[cut] = size;
    run_tasks(cut, rooms.threads, [&](std::int64_t task, int thread) {
        SliceText text;
        open_slice_text(text, fd, slices.start[task], slices.start[task + 1], rooms.room[thread]);
        LineTally tally;
        while (next_slice_text(text)) {
            tally_text_lines(tally, text.view.buf, text.view.pos, text.view.end);
            text.view.pos = text.view.end;
        }
        slices.lines[task] = tally.lines;
    });
    return true;
}

namespace {

// What one slice's reading left: the records read, whether they are every
// line of the slice, and its stamps (in the slice's own numbering, see
// slice_samples).
struct SliceOutcome {
    std::int64_t records = 0;
    bool complete = false;
    SteppedStamps stamps;
};

// The first records of a slice are numbered 2 in its own reading, as if it
// were a file of its own whose first two records set the step that the
// whole file's first two set: so its odd stamps are kept in the store at
// its own records, first + 2q and first + 2q + 1 for the q-th, and never
// reach a record not yet read.  The first slice is the file's own start.
constexpr std::int64_t kSliceNumbering = 2;

SampleSet slice_samples(const SampleSet& samples, std::int64_t first, const SteppedStamps& anchor) {
    SampleSet local = samples;
    if (first == 0) {
        prepare_stamp_steps(local, samples.stamps.room);
        return local;
    }
    const std::int64_t shift = first - kSliceNumbering;
    const std::int64_t m = samples.channel_count;
    local.x_re += shift * m;
    local.x_im += shift * m;
    local.stamp_store += shift;
    local.stamps = anchor;
    // Exact: base + i step stays below 2^53 for every record of the file.
    if (anchor.on) local.stamps.base = anchor.base + static_cast<double>(shift) * anchor.step;
    return local;
}

// Reads the records of one slice, of `lines` lines from record `first` on,
// into places of its own (out, the slice's rows and stamps).
void read_one_slice(int fd, std::int64_t start, std::int64_t stop, std::int64_t first,
                    std::int64_t lines, double fc, const SampleSet& samples,
                    const SteppedStamps& anchor, char* room, SliceOutcome& out) {
    SampleSet local = slice_samples(samples, first, anchor);
    detail::RecordLoop loop;
    const std::int64_t numbered = first == 0 ? 0 : kSliceNumbering;
    loop.i = static_cast<std::int32_t>(numbered);
    loop.unturned = loop.i;
    const auto n = static_cast<std::int32_t>(numbered + lines);
    const std::int32_t m = samples.channel_count;
    SliceText text;
    open_slice_text(text, fd, start, stop, room);
    bool ended = false;  // the text holds no more
    for (;;) {
        if (!next_slice_text(text)) {
            ended = text.view.pos == text.view.end;
            break;
        }
        continue_slice_records(text.view, n, m, fc, local, loop);
        if (loop.i == n) {
            ended = text.view.pos == text.view.end && !next_slice_text(text);
            break;
        }
        // Short of a whole line (the rest comes with the next chunk), or at
        // one that the quick reading does not take.
        const std::size_t left = text.view.end - text.view.pos;
        if (left > kCarryMost || std::memchr(text.view.buf + text.view.pos, '\n', left) != nullptr)
            break;
    }
    finish_records(m, fc, local, loop);
    out.records = loop.i - numbered;
    out.complete = ended && out.records == lines;
    out.stamps = local.stamps;
}

// Whether the stamps from instant i on are all stored, given the odd stamps
// so far (keep_odd_stamp's rule).
bool stores_from(const SteppedStamps& s, std::int64_t i) {
    const std::int64_t c = s.odd_count;
    return (i >= 4096 && c > i / 4) || 2 * c + 3 > i;
}

// Joins the stamps of slice (first, out) into those of the slices before it,
// s: its odd stamps become the file's next ones, or, where the file's stamps
// are stored from a record of this slice on or from before it, its stamps
// are stored; what it kept that is neither a stamp nor an odd stamp of the
// file is cleared again, as the one stream never writes it.
void join_slice_stamps(SampleSet& samples, SteppedStamps& s, std::int64_t first,
                       const SliceOutcome& out, bool anchored) {
    if (!anchored) return;  // every stamp of the file is stored where it belongs
    double* const store = samples.stamp_store;
    const SteppedStamps& local = out.stamps;
    const std::int64_t end = first + out.records;
    // From here on the slice stored every stamp.
    const std::int64_t stored_from =
        local.on ? end : std::clamp(first + local.stepped_until - kSliceNumbering, first, end);
    const std::int64_t pairs = local.odd_count;
    const auto instant = [&](std::int64_t q) {
        return first + static_cast<std::int64_t>(store[first + 2 * q + 1]) - kSliceNumbering;
    };
    const auto value = [&](std::int64_t q) { return store[first + 2 * q]; };
    // The pairs move down to the file's (never above where they were), in order.
    std::int64_t q = 0;
    std::int64_t fill_from = -1;
    if (s.on) {
        for (; q < pairs; ++q) {
            const std::int64_t i = instant(q);
            const double t = value(q);
            if (stores_from(s, i)) {
                fill_from = i;
                break;
            }
            store[2 + 2 * s.odd_count] = t;
            store[3 + 2 * s.odd_count] = static_cast<double>(i);
            ++s.odd_count;
        }
        if (fill_from < 0) {
            for (std::int64_t i = stored_from; i < end; ++i) {
                const double t = store[i];
                if (std::bit_cast<std::uint64_t>(t) ==
                    std::bit_cast<std::uint64_t>(stepped_stamp(s, i)))
                    continue;
                if (stores_from(s, i)) {
                    s.on = false;
                    s.stepped_until = i;
                    break;
                }
                store[2 + 2 * s.odd_count] = t;
                store[3 + 2 * s.odd_count] = static_cast<double>(i);
                ++s.odd_count;
            }
        } else {
            s.on = false;
            s.stepped_until = fill_from;
        }
    } else {
        fill_from = first;
    }
    if (fill_from >= 0) {
        // Every stamp from fill_from on, last first: a pair not yet taken
        // lies below its own instant, so below every place still written.
        std::int64_t p = pairs - 1;
        for (std::int64_t i = stored_from - 1; i >= fill_from; --i) {
            if (p >= q && instant(p) == i) {
                store[i] = value(p);
                --p;
            } else {
                store[i] = stepped_stamp(s, i);
            }
        }
    }
    const std::int64_t pairs_end = 2 + 2 * s.odd_count;
    const std::int64_t stamps_from = s.on ? end : s.stepped_until;
    const auto clear = [&](std::int64_t from, std::int64_t to) {
        from = std::max(from, pairs_end);
        to = std::min(to, stamps_from);
        if (from < to) std::fill(store + from, store + to, 0.0);
    };
    clear(first, first + 2 * pairs);
    clear(stored_from, end);
}

// Clears rows [from, to) of the samples and stamps, which slices read past
// the point where the one stream takes over.
void clear_records(SampleSet& samples, std::int64_t from, std::int64_t to) {
    if (from >= to) return;
    const std::int64_t m = samples.channel_count;
    std::fill(samples.x_re + from * m, samples.x_re + to * m, 0.0f);
    std::fill(samples.x_im + from * m, samples.x_im + to * m, 0.0f);
    std::fill(samples.stamp_store + from, samples.stamp_store + to, 0.0);
}

// Clears what slice (first, out) read, the one stream reading its records.
void clear_slice(SampleSet& samples, std::int64_t first, const SliceOutcome& out, std::int64_t n) {
    clear_records(samples, first, std::min(first + out.records + 1, n));
}

// The stream of file read again from offset (the start of a line), its
// buffer let go; false where the file cannot be positioned.
bool restart_stream(InputTextFile& file, std::int64_t offset) {
    if (::lseek(file.fd, offset, SEEK_SET) < 0) return false;
    file.pos = file.end;
    file.eof = false;
    file.pending_cr = false;
    return true;
}

// Whether the stream of file, whose text from the start of its reading has
// been counted into tally, stands at the start of a line with `lines` lines
// before it: behind an LF of its text, and counting from there the lines of
// the text not yet read leaves that many.
bool stands_at_line(const InputTextFile& file, const LineTally& tally, std::int64_t lines) {
    if (file.buf[file.pos - 1] != '\n') return false;
    LineTally rest;
    tally_text_lines(rest, file.buf, file.pos, file.end);
    return tally.lines - rest.lines == lines;
}

}  // namespace

std::int64_t read_text_slices(InputTextFile& file, const TextSlices& slices, std::int32_t n,
                              std::int32_t m, double fc, SampleSet& samples) {
    // The slices read on their own: a slice that begins before record 2 or
    // holds no line goes with the one before it.
    std::int64_t start[kMostSlices + 1];
    std::int64_t lines[kMostSlices];
    std::int64_t first[kMostSlices];
    int count = 0;
    std::int64_t records = 0;
    for (int k = 0; k < slices.count; ++k) {
        if (count > 0 && (records < kSliceNumbering || slices.lines[k] == 0)) {
            lines[count - 1] += slices.lines[k];
        } else {
            start[count] = slices.start[k];
            lines[count] = slices.lines[k];
            first[count] = records;
            ++count;
        }
        records += slices.lines[k];
    }
    start[count] = slices.start[slices.count];
    SliceRooms rooms(count, 0);
    const bool sliced = count > 0 && records == n && rooms.threads > 0 && lines[0] >= 2 &&
                        same_file_as_counted(file.fd, slices);
    // Records 0 and 1 first, for the step that every slice follows.
    SteppedStamps anchor;
    bool read_two = false;
    if (sliced) {
        SliceOutcome two;
        read_one_slice(file.fd, start[0], start[1], 0, 2, fc, samples, anchor, rooms.room[0], two);
        read_two = two.records == 2;
        anchor = two.stamps;
    }
    SliceOutcome out[kMostSlices];
    // The stream's buffers, only where it reads (a run whose slices all
    // serve holds no more than their rooms).
    bool enlarged = false;
    const auto enlarge = [&] {
        if (!enlarged) enlarge_text_input(file, kInputChunkSize);
        enlarged = true;
    };
    if (!read_two) {
        enlarge();
        detail::RecordLoop loop;
        continue_records(file, n, m, fc, samples, loop);
        return finish_records(m, fc, samples, loop);
    }
    run_tasks(count, rooms.threads, [&](std::int64_t task, int thread) {
        read_one_slice(file.fd, start[task], start[task + 1], first[task], lines[task], fc, samples,
                       anchor, rooms.room[thread], out[task]);
    });
    SteppedStamps s = out[0].stamps;
    int k = 0;
    while (k < count) {
        if (k > 0) join_slice_stamps(samples, s, first[k], out[k], anchor.on);
        if (out[k].complete) {
            ++k;
            continue;
        }
        // The one stream from the line where slice k stopped, until it stands
        // at the first line of a later slice with as many records as lines
        // before it: that slice's records are then the stream's.
        samples.stamps = s;
        std::int64_t resume = first[k] + out[k].records;
        if (resume < kSliceNumbering) {
            resume = 0;
            prepare_stamp_steps(samples, samples.stamps.room);
        }
        enlarge();
        if (!restart_stream(file, start[k])) return 0;
        LineTally tally;
        file.tally = &tally;
        for (std::int64_t q = first[k]; q < resume; ++q) skip_text_line(file);
        detail::RecordLoop loop;
        loop.i = static_cast<std::int32_t>(resume);
        loop.unturned = loop.i;
        int j = k + 1;
        for (;; ++j) {
            const std::int64_t bound = j < count ? first[j] : n;
            continue_records(file, static_cast<std::int32_t>(bound), m, fc, samples, loop);
            if (j == count || loop.i < bound) break;
            if (stands_at_line(file, tally, first[j] - first[k])) break;
            // The stream reads on into slice j: what the slice read is cleared.
            clear_slice(samples, first[j], out[j], n);
        }
        file.tally = nullptr;
        const std::int64_t records = finish_records(m, fc, samples, loop);
        if (j == count || loop.i < first[j]) {
            // The input ended (or the last record was read) before a slice
            // was met again: the slices behind are cleared.
            for (int q = j; q < count; ++q) clear_slice(samples, first[q], out[q], n);
            return records;
        }
        s = samples.stamps;
        k = j;
    }
    samples.stamps = s;
    return n;
}

}  // namespace optcomb
