// Decoding a recording's samples a block of instants at a time, from its data
// files: each block's frames read into the decoding thread's room, or taken
// from the files' mappings where that cannot be; the mapped pages behind the
// decoded blocks are handed back, so that the memory a run holds does not
// grow with the recording.
#include "input/recording_samples.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "input/frequency_shift.h"
#include "input/zero_turn.h"
#include "numeric/work_threads.h"

namespace optcomb {

namespace {

// Mapped bytes behind the decoding position are handed back this many at a
// time.
constexpr std::size_t kReleaseStep = std::size_t{1} << 20;

std::uint16_t load16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One part of a sample as the single the text reading gives it.
template <PartType kPart, bool kBigEndian>
float part_at(const unsigned char* p) {
    if constexpr (kPart == PartType::f32) {
        const std::uint32_t bits = kBigEndian ? __builtin_bswap32(load32(p)) : load32(p);
        return std::bit_cast<float>(bits);
    } else if constexpr (kPart == PartType::f64) {
        const std::uint64_t bits = kBigEndian ? __builtin_bswap64(load64(p)) : load64(p);
        return static_cast<float>(std::bit_cast<double>(bits));
    } else if constexpr (kPart == PartType::i32) {
        const std::uint32_t bits = kBigEndian ? __builtin_bswap32(load32(p)) : load32(p);
        return static_cast<float>(static_cast<std::int32_t>(bits));
    } else if constexpr (kPart == PartType::i16) {
        const std::uint16_t bits = kBigEndian ? __builtin_bswap16(load16(p)) : load16(p);
        return static_cast<float>(static_cast<std::int16_t>(bits));
    } else {
        return static_cast<float>(static_cast<std::int8_t>(*p));
    }
}

// count instants of `channels` channels from p on (frames in a row) into
// the planes at column `column` of rows of m.
template <PartType kPart, bool kBigEndian>
void decode_frames(const unsigned char* p, std::int64_t count, std::int64_t channels,
                   std::int64_t column, std::int64_t m, float* re, float* im) {
    constexpr std::size_t kBytes = kPart == PartType::f64                             ? 8
                                   : kPart == PartType::f32 || kPart == PartType::i32 ? 4
                                   : kPart == PartType::i16                           ? 2
                                                                                      : 1;
    if (channels == m) {
        // One stream holds every channel: the planes are its parts in a row.
        const std::int64_t parts = count * m;
        for (std::int64_t k = 0; k < parts; ++k) {
            re[k] = part_at<kPart, kBigEndian>(p + 2 * k * kBytes);
            im[k] = part_at<kPart, kBigEndian>(p + (2 * k + 1) * kBytes);
        }
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char* frame = p + static_cast<std::size_t>(i * channels) * 2 * kBytes;
        float* row_re = re + i * m + column;
        float* row_im = im + i * m + column;
        for (std::int64_t j = 0; j < channels; ++j) {
            row_re[j] = part_at<kPart, kBigEndian>(frame + 2 * j * kBytes);
            row_im[j] = part_at<kPart, kBigEndian>(frame + (2 * j + 1) * kBytes);
        }
    }
}

using FrameDecoder = void (*)(const unsigned char*, std::int64_t, std::int64_t, std::int64_t,
                              std::int64_t, float*, float*);

FrameDecoder frame_decoder(const StreamLayout& s) {
    switch (s.part) {
        case PartType::f32:
            return s.big_endian ? decode_frames<PartType::f32, true>
                                : decode_frames<PartType::f32, false>;
        case PartType::f64:
            return s.big_endian ? decode_frames<PartType::f64, true>
                                : decode_frames<PartType::f64, false>;
        case PartType::i32:
            return s.big_endian ? decode_frames<PartType::i32, true>
                                : decode_frames<PartType::i32, false>;
        case PartType::i16:
            return s.big_endian ? decode_frames<PartType::i16, true>
                                : decode_frames<PartType::i16, false>;
        case PartType::i8:
            break;
    }
    return decode_frames<PartType::i8, false>;
}

// The byte where instant i's frame begins: the headers of the captures that
// begin at or before it, then i frames.
std::size_t frame_position(const StreamLayout& s, std::int64_t i) {
    std::uint64_t headers = 0;
    for (const CaptureSegment& segment : s.segments) {
        if (segment.sample_start > static_cast<std::uint64_t>(i)) break;
        headers += segment.header_bytes;
    }
    return static_cast<std::size_t>(headers + static_cast<std::uint64_t>(i) * s.frame_bytes());
}

// The first instant after i where a capture with a header begins, or n.
std::int64_t next_header_at(const StreamLayout& s, std::int64_t i, std::int64_t n) {
    for (const CaptureSegment& segment : s.segments)
        if (segment.sample_start > static_cast<std::uint64_t>(i) && segment.header_bytes > 0)
            return static_cast<std::int64_t>(segment.sample_start) < n
                       ? static_cast<std::int64_t>(segment.sample_start)
                       : n;
    return n;
}

// Hands the pages of a stream's mapping below byte `end` back, a step at a
// time, and starts over when a new pass reads from further in front.
void release_behind(const MappedStream& stream, std::size_t at, std::size_t end) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (at < stream.released) stream.released = at / page * page;
    const std::size_t below = end / page * page;
    if (below < stream.released + kReleaseStep) return;
    ::madvise(const_cast<unsigned char*>(stream.data) + stream.released, below - stream.released,
              MADV_DONTNEED);
    stream.released = below;
}

// Room of the decoding thread's own for the frames it reads: with more than
// one thread a block is read into it from the file, rather than taken from
// the mapping, so that the threads that decode blocks side by side take no
// page faults on the one mapping of the file (their faults wait on each
// other; one thread alone takes the mapped pages quicker than their copies).
// Never shrinks.
struct FrameRoom {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    ~FrameRoom() { std::free(bytes); }
};
thread_local FrameRoom frame_room;

// The bytes [position, position + count) of a stream: read into the thread's
// room, or where that cannot be had or the read falls short, the mapping's.
const unsigned char* stream_bytes(const MappedStream& stream, std::size_t position,
                                  std::size_t count) {
    if (stream.fd >= 0 && count > 0 && work_thread_count() > 1) {
        if (frame_room.size < count) {
            std::free(frame_room.bytes);
            frame_room.bytes = static_cast<unsigned char*>(std::malloc(count));
            frame_room.size = frame_room.bytes != nullptr ? count : 0;
        }
        if (frame_room.bytes != nullptr &&
            ::pread(stream.fd, frame_room.bytes, count, static_cast<off_t>(position)) ==
                static_cast<ssize_t>(count))
            return frame_room.bytes;
    }
    return stream.data + position;
}

// The decoder of a recording's blocks (a BlockDecoder).
void decode_recording_block(const void* capture, std::int64_t first, std::int64_t count, float* re,
                            float* im) {
    const RecordingSamples& r = *static_cast<const RecordingSamples*>(capture);
    const RecordingLayout& layout = *r.layout;
    const std::int64_t m = layout.channels;
    const std::int64_t end = first + count;
    for (std::size_t k = 0; k < r.streams.size(); ++k) {
        const StreamLayout& s = layout.streams[k];
        const MappedStream& mapped = r.streams[k];
        const FrameDecoder decode = frame_decoder(s);
        // Runs of frames between the captures' headers.
        for (std::int64_t at = first; at < end;) {
            const std::int64_t stop = next_header_at(s, at, end);
            const std::size_t position = frame_position(s, at);
            const auto bytes = static_cast<std::size_t>(stop - at) * s.frame_bytes();
            decode(stream_bytes(mapped, position, bytes), stop - at, s.channels,
                   mapped.first_channel, m, re + (at - first) * m, im + (at - first) * m);
            at = stop;
        }
    }
    // The shift, as the text reading applies it: without a frequency every
    // (finite) stamp turns by exactly zero.
    if (r.fc == 0.0) {
        shift_by_zero_turn(re, im, count * m);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i)
        shift_samples(rotation_for(r.fc, recording_stamp(layout, first + i)), re + i * m,
                      im + i * m, m);
}

// Hands back the pages of the instants first .. end - 1 of every stream (a
// BlockRelease): the blocks are decoded by any thread, the pages handed back
// by the one that walks them in order.
void release_recording_instants(const void* capture, std::int64_t first, std::int64_t end) {
    const RecordingSamples& r = *static_cast<const RecordingSamples*>(capture);
    const RecordingLayout& layout = *r.layout;
    for (std::size_t k = 0; k < r.streams.size(); ++k)
        release_behind(r.streams[k], frame_position(layout.streams[k], first),
                       frame_position(layout.streams[k], end));
}

}  // namespace

std::string map_recording(const RecordingLayout& layout, double fc, RecordingSamples& samples) {
    samples = RecordingSamples{};
    samples.layout = &layout;
    samples.fc = fc;
    std::int64_t channel = 0;
    for (const StreamLayout& s : layout.streams) {
        MappedStream mapped;
        mapped.first_channel = channel;
        channel += s.channels;
        const int fd = ::open(s.data_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            const int error = errno;
            if (fd >= 0) ::close(fd);
            unmap_recording(samples);
            return s.data_path + ": cannot open: " + std::strerror(error);
        }
        if (static_cast<std::uint64_t>(info.st_size) != s.data_bytes) {
            ::close(fd);
            unmap_recording(samples);
            return s.data_path + ": changed since its metadata was read";
        }
        mapped.bytes = static_cast<std::size_t>(info.st_size);
        void* data = ::mmap(nullptr, mapped.bytes, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            unmap_recording(samples);
            return s.data_path + ": cannot be mapped: " + std::strerror(error);
        }
        mapped.fd = fd;
        ::madvise(data, mapped.bytes, MADV_SEQUENTIAL);
        mapped.data = static_cast<const unsigned char*>(data);
        samples.streams.push_back(mapped);
    }
    return {};
}

void unmap_recording(RecordingSamples& samples) {
    for (const MappedStream& s : samples.streams) {
        if (s.data != nullptr) ::munmap(const_cast<unsigned char*>(s.data), s.bytes);
        if (s.fd >= 0) ::close(s.fd);
    }
    samples.streams.clear();
}

SampleSource recording_source(const RecordingSamples& samples) {
    SampleSource source;
    source.sample_count = samples.layout->samples;
    source.channel_count = static_cast<std::int32_t>(samples.layout->channels);
    source.decode = decode_recording_block;
    source.release = release_recording_instants;
    source.capture = &samples;
    return source;
}

void recording_stamps(const RecordingLayout& layout, std::int64_t first, std::int64_t count,
                      double* t) {
    for (std::int64_t i = 0; i < count; ++i) t[i] = recording_stamp(layout, first + i);
}

}  // namespace optcomb
