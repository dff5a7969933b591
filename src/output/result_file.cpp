// The result file: its name, and its lines of time stamp and combined sample,
// formatted straight into a large buffer that is handed to the system in blocks
// (or, with several work threads, into a room of each task's own, the rooms
// handed to the system in the order of their lines).  A signal handler may
// write out the complete lines committed to it at any moment.
#include "output/result_file.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "exit/output_file.h"
#include "numeric/time_stamps.h"
#include "numeric/work_threads.h"
#include "output/number_layout.h"
#include "output/number_text.h"
#include "output/text_sink.h"

namespace optcomb {

namespace {

constexpr std::string_view kInputSuffix = ".txt";
constexpr std::string_view kResultSuffix = "_out.txt";

// The main buffer, and a small one for when that cannot be had.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kFallbackSize = 64 * 1024;

// Lines formatted between two commits to the exit steps.
constexpr std::size_t kLinesPerCommit = 256;
alignas(64) char fallback_buffer[kFallbackSize];

// A write or the closing of the file refused by the system (a full disk, a
// file-size limit, an I/O error) ends the run; the exit steps keep the file's
// complete lines.
[[noreturn]] void fail_writing() {
    abort_with_error(kErrFileIo, kLineResultFile);
}

}  // namespace

std::string result_file_name(std::string_view input_name) {
    std::string_view base = input_name;
    if (base.size() >= kInputSuffix.size() &&
        base.substr(base.size() - kInputSuffix.size()) == kInputSuffix)
        base.remove_suffix(kInputSuffix.size());
    std::string name;
    name.reserve(base.size() + kResultSuffix.size());
    name.append(base);
    name.append(kResultSuffix);
    return name;
}

namespace {

// The stamps had from the sample set at a time.
constexpr std::int64_t kStampBlock = 4096;

// The file being written: its line buffer, how much of it is filled, the
// integer digits of the last time stamp, and the digits of its numbers.
struct ResultWriter {
    char* buf = nullptr;
    std::size_t cap = 0;
    std::size_t len = 0;
    number_layout::StampHead head;
    LineDigits digits;
};
ResultWriter writer;

// Lines [0, count) with other digits than a run's: one format_result_line
// after another from out.  Returns the end of the last line.
char* lines_with_digits(const double* t, const float* re, const float* im, std::size_t count,
                        char* out, LineDigits digits) {
    for (std::size_t i = 0; i < count; ++i)
        out += format_result_line(t[i], re[i], im[i], out, digits);
    return out;
}

// The three steps of write_result_file: open_result_file prints the
// "writing " line and creates the file; write_result_lines appends one line
// per instant, in as many pieces as the caller likes; close_result_file hands
// the rest to the system and closes the file.
void open_result_file(std::string_view input_name, LineDigits digits) {
    const std::string name = result_file_name(input_name);

    // The name is on the console before the file is touched.
    TextSink& console = console_sink();
    put_line_end(console);
    put_text(console, "writing ");
    put_text(console, name, true);

    writer = ResultWriter{};
    writer.digits = digits;
    writer.buf = static_cast<char*>(std::aligned_alloc(64, kBufferSize));
    writer.cap = kBufferSize;
    if (writer.buf == nullptr) {
        writer.buf = fallback_buffer;
        writer.cap = kFallbackSize;
    }
    // From here on every ending keeps the file's complete lines and nothing else.
    if (open_output_file_emptied(name.c_str(), writer.buf) < 0)
        abort_with_error(kErrFileNotFound, kLineResultFile);
}

void write_result_lines(const double* t, const float* re, const float* im, std::size_t count) {
    char* const buf = writer.buf;
    std::size_t len = writer.len;
    std::size_t i = 0;
    while (i < count) {
        if (writer.cap - len < kResultLineMax) {
            if (!write_committed_lines()) fail_writing();
            len = 0;
        }
        // As many lines as surely fit into the rest of the buffer, formatted
        // a few hundred at a time and committed after each such block (a
        // signal loses at most the block being formatted; the file keeps
        // whole lines either way).
        const std::size_t stop = std::min(count, i + (writer.cap - len) / kResultLineMax);
        while (i < stop) {
            const std::size_t block = std::min(stop - i, kLinesPerCommit);
            char* const end =
                writer.digits == LineDigits{}
                    ? number_layout::result_lines(t + i, re + i, im + i, block, buf + len,
                                                  writer.head)
                    : lines_with_digits(t + i, re + i, im + i, block, buf + len, writer.digits);
            len = static_cast<std::size_t>(end - buf);
            commit_output_lines(len);
            i += block;
        }
    }
    writer.len = len;
}

// Lines formatted by one task: a block of the file, handed to the system in
// one write (about 300 KB of a run's lines: fewer, larger writes cost the
// system less a byte).  Its room holds the block's text, then its stamps.
constexpr std::int64_t kBlockLines = 8192;
constexpr std::size_t kBlockText = static_cast<std::size_t>(kBlockLines) * kResultLineMax;
constexpr std::size_t kBlockRoom =
    kBlockText + static_cast<std::size_t>(kBlockLines) * sizeof(double);

// The rooms blocks are formatted into: a ring, block b in room b % count.
// The caller's thread hands the blocks to the system in order and takes a
// room back once its block is handed over; 8 rooms keep the formatting
// threads ahead of it, and more would only take memory.
constexpr int kRooms = 8;
constexpr std::size_t kRoomsBytes = kRooms * kBlockRoom;
static_assert(kBlockRoom <= kBufferSize && kRoomsBytes <= kThreadRoomMost);

// The rooms: the first is the file's line buffer, the others come from the heap.
struct BlockRooms {
    char* room[kRooms] = {};
    int count = 0;    // rooms had
    int threads = 0;  // threads that format the blocks, the caller's among them
};

void free_block_rooms(BlockRooms& rooms) {
    for (int i = 1; i < rooms.count; ++i) std::free(rooms.room[i]);
    rooms = BlockRooms{};
}

// The rooms for the threads that may format blocks of the file: none (the
// plain path) for a file of one block, for a single thread, when the line
// buffer is the small one, or when the run's memory leaves no room for the
// rooms beside the caller's thread; fewer where the heap refuses rooms, and
// none where it leaves fewer than two.
BlockRooms block_rooms(std::int64_t lines) {
    BlockRooms rooms;
    if (lines <= kBlockLines || writer.buf == fallback_buffer) return rooms;
    if (threads_with_room(kRoomsBytes) <= 1) return rooms;
    const std::int64_t blocks = (lines + kBlockLines - 1) / kBlockLines;
    const int want = static_cast<int>(std::min<std::int64_t>(kRooms, blocks));
    rooms.room[0] = writer.buf;
    rooms.count = 1;
    while (rooms.count < want) {
        char* const room = static_cast<char*>(std::aligned_alloc(64, kBlockRoom));
        if (room == nullptr) break;
        rooms.room[rooms.count++] = room;
    }
    rooms.threads =
        static_cast<int>(std::min<std::int64_t>({work_thread_count(), blocks, rooms.count}));
    if (rooms.count < 2) free_block_rooms(rooms);
    return rooms;
}

// The lines of one block into room, from a fresh stamp head (the head only
// saves work: the text of a line is the same whatever head it meets).
// Returns the length of the block's text.
std::size_t format_block(const SampleSet& samples, const CplxVector& combined, std::int64_t first,
                         std::int64_t count, char* room) {
    double* const stamps = reinterpret_cast<double*>(room + kBlockText);
    const double* const t = time_stamps_at(samples, first, count, stamps);
    const float* const re = combined.re + first;
    const float* const im = combined.im + first;
    const std::size_t n = static_cast<std::size_t>(count);
    number_layout::StampHead head;
    char* const end = writer.digits == LineDigits{}
                          ? number_layout::result_lines(t, re, im, n, room, head)
                          : lines_with_digits(t, re, im, n, room, writer.digits);
    return static_cast<std::size_t>(end - room);
}

// Waits until changed() holds: looks for a while (spin_until), then sleeps
// until `word`, which changes with what changed() looks at, is changed.
template <class Changed>
void wait_for(const std::atomic<int>& word, Changed&& changed) {
    if (spin_until(changed)) return;
    for (;;) {
        const int seen = word.load(std::memory_order_acquire);
        if (changed()) return;
        word.wait(seen, std::memory_order_acquire);
    }
}

// The blocks of the file on their way: handed out to the formatting threads
// in order, each into its room, and handed to the system in order by the
// caller's thread, which so frees the room for the block a ring later.
class BlockPipeline {
   public:
    BlockPipeline(const SampleSet& samples, const CplxVector& combined, const BlockRooms& rooms)
        : samples_(samples),
          combined_(combined),
          rooms_(rooms),
          blocks_(static_cast<int>((samples.sample_count + kBlockLines - 1) / kBlockLines)) {
        for (std::atomic<int>& r : ready_) r.store(-1, std::memory_order_relaxed);
    }

    // A formatting thread: blocks while there are any, each as soon as its
    // room is free.
    void format_blocks() {
        for (;;) {
            const int block = claim();
            if (block >= 0) {
                format(block);
                continue;
            }
            if (next_.load(std::memory_order_acquire) >= blocks_) return;
            // Every room holds a block not yet handed over.
            const int written = written_.load(std::memory_order_acquire);
            wait_for(written_, [&] {
                return written_.load(std::memory_order_acquire) != written ||
                       next_.load(std::memory_order_acquire) >= blocks_;
            });
        }
    }

    // The caller's thread: each block in turn handed to the system once it is
    // formatted, one formatted meanwhile where the next is not yet.  The exit
    // steps only ever see a block that is complete and next in order, so a
    // signal or a refused write keeps whole lines in order.
    void hand_over_blocks() {
        int block = written_.load(std::memory_order_relaxed);
        while (block < blocks_) {
            const int slot = block % rooms_.count;
            if (ready_[slot].load(std::memory_order_acquire) != block) {
                if (const int mine = claim(); mine >= 0) {
                    format(mine);
                    continue;
                }
                wait_for(ready_[slot],
                         [&] { return ready_[slot].load(std::memory_order_acquire) == block; });
            }
            commit_output_lines_from(rooms_.room[slot], length_[slot]);
            if (!write_committed_lines()) fail_writing();
            written_.store(++block, std::memory_order_release);
            written_.notify_all();
        }
    }

   private:
    // The next block, where its room is free; -1 where none is left or its
    // room still holds a block not handed over.
    int claim() {
        int block = next_.load(std::memory_order_relaxed);
        for (;;) {
            if (block >= blocks_ ||
                block >= written_.load(std::memory_order_acquire) + rooms_.count)
                return -1;
            if (next_.compare_exchange_weak(block, block + 1, std::memory_order_acq_rel))
                return block;
        }
    }

    void format(int block) {
        const std::int64_t at = static_cast<std::int64_t>(block) * kBlockLines;
        const int slot = block % rooms_.count;
        length_[slot] =
            format_block(samples_, combined_, at, std::min(kBlockLines, samples_.sample_count - at),
                         rooms_.room[slot]);
        ready_[slot].store(block, std::memory_order_release);
        ready_[slot].notify_one();
    }

    const SampleSet& samples_;
    const CplxVector& combined_;
    const BlockRooms& rooms_;
    const int blocks_;
    std::atomic<int> next_{0};        // the next block to format
    std::atomic<int> written_{0};     // blocks handed to the system
    std::atomic<int> ready_[kRooms];  // the block each room holds formatted, or -1
    std::size_t length_[kRooms] = {};
};

// Every line, in blocks: the threads format them while the caller's thread
// hands them to the system (formatting one itself where none is ready); what
// is left when the threads are done is handed over after.
void write_result_blocks(const SampleSet& samples, const CplxVector& combined,
                         const BlockRooms& rooms) {
    BlockPipeline pipeline(samples, combined, rooms);
    run_tasks(rooms.threads, rooms.threads, [&](std::int64_t, int thread) {
        if (thread == 0)
            pipeline.hand_over_blocks();
        else
            pipeline.format_blocks();
    });
    pipeline.hand_over_blocks();
}

void close_result_file() {
    // The rest, then the file is closed.
    if (!write_committed_lines() || !close_output_file()) fail_writing();
    if (writer.buf != fallback_buffer) std::free(writer.buf);
    writer = ResultWriter{};
}

}  // namespace

void write_result_file(std::string_view input_name, const SampleSet& samples,
                       const CplxVector& combined, LineDigits digits) {
    alignas(64) double stamps[kStampBlock];
    open_result_file(input_name, digits);
    BlockRooms rooms = block_rooms(samples.sample_count);
    if (rooms.count > 0) {
        write_result_blocks(samples, combined, rooms);
        close_result_file();
        free_block_rooms(rooms);
        return;
    }
    for (std::int64_t first = 0; first < samples.sample_count; first += kStampBlock) {
        const std::int64_t count = std::min(kStampBlock, samples.sample_count - first);
        write_result_lines(time_stamps_at(samples, first, count, stamps), combined.re + first,
                           combined.im + first, static_cast<std::size_t>(count));
    }
    close_result_file();
}

}  // namespace optcomb
