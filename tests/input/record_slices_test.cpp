// A text capture read in slices on several threads against the same capture
// read as one stream on one: N, M, "too short", every sample's bits, every
// stamp's bits and the way the stamps are held (step, odd stamps, where every
// stamp is stored) must be the same, wherever the slices begin.  The cuts are
// put at the spots where a slice reading on its own could go wrong: between
// CR and LF, next to zero bytes, at pieces of 511 characters, in records that
// drift across lines, at empty and unended lines, and among odd stamps.
#include "input/record_slices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "input/capture.h"
#include "input/record_loop.h"
#include "input/record_reading.h"
#include "input/sample_file_reader.h"
#include "input_fixture.h"
#include "numeric/time_stamps.h"
#include "numeric/work_threads.h"

namespace optcomb {
namespace {

using testing::bits_of;
using testing::ScratchDir;

// What a second pass yields, as bits.
struct Outcome {
    std::int64_t n = 0;
    std::int64_t m = 0;
    int slices = 0;
    bool too_short = false;
    std::vector<std::uint32_t> re;
    std::vector<std::uint32_t> im;
    std::vector<std::uint64_t> stamps;  // by time_stamps_at
    std::vector<std::uint64_t> store;   // the store as it is
    SteppedStamps held;
};

Outcome second_pass_of(SampleFilePasses& passes) {
    Outcome o;
    o.n = passes.sample_count;
    o.m = passes.channel_count;
    o.slices = passes.slices.count;
    SampleReading reading = read_sample_file(passes);
    o.too_short = reading.too_short;
    const SampleSet& s = reading.samples;
    const auto count = static_cast<std::size_t>(o.n);
    const auto planes = count * static_cast<std::size_t>(o.m);
    for (std::size_t k = 0; k < planes; ++k) {
        o.re.push_back(bits_of(s.x_re[k]));
        o.im.push_back(bits_of(s.x_im[k]));
    }
    std::vector<double> room(count);
    const double* t = time_stamps_at(s, 0, o.n, room.data());
    for (std::size_t k = 0; k < count; ++k) {
        o.stamps.push_back(bits_of(t[k]));
        o.store.push_back(bits_of(s.stamp_store[k]));
    }
    o.held = s.stamps;
    CaptureSamples held;
    held.samples = reading.samples;
    held.mapped = reading.taken_over;
    release_capture_samples(held);
    return o;
}

Outcome one_stream(const std::string& path, double fc) {
    set_work_thread_count(1);
    SampleFilePasses passes;
    count_sample_file(path, fc, passes, false);
    return second_pass_of(passes);
}

Outcome in_slices(const std::string& path, double fc, std::vector<std::int64_t> starts,
                  int threads) {
    set_work_thread_count(threads);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    if (starts.size() > static_cast<std::size_t>(kMostSlices))
        starts.resize(static_cast<std::size_t>(kMostSlices));
    SampleFilePasses passes;
    count_sample_file_in_slices(path, fc, passes, starts.data(), static_cast<int>(starts.size()));
    Outcome o = second_pass_of(passes);
    set_work_thread_count(0);
    return o;
}

// The first differing value of each kind, if any.
template <typename T>
void expect_same_values(const std::vector<T>& sliced, const std::vector<T>& stream,
                        const char* what) {
    ASSERT_EQ(sliced.size(), stream.size()) << what;
    for (std::size_t k = 0; k < sliced.size(); ++k)
        ASSERT_EQ(sliced[k], stream[k]) << what << "[" << k << "]";
}

void expect_same(const Outcome& sliced, const Outcome& stream) {
    ASSERT_EQ(sliced.n, stream.n);
    ASSERT_EQ(sliced.m, stream.m);
    EXPECT_EQ(sliced.too_short, stream.too_short);
    expect_same_values(sliced.re, stream.re, "re");
    expect_same_values(sliced.im, stream.im, "im");
    expect_same_values(sliced.stamps, stream.stamps, "stamp");
    expect_same_values(sliced.store, stream.store, "store");
    EXPECT_EQ(sliced.held.on, stream.held.on);
    EXPECT_EQ(sliced.held.stepped_until, stream.held.stepped_until);
    EXPECT_EQ(sliced.held.odd_count, stream.held.odd_count);
    EXPECT_EQ(bits_of(sliced.held.base), bits_of(stream.held.base));
    EXPECT_EQ(bits_of(sliced.held.step), bits_of(stream.held.step));
    EXPECT_EQ(sliced.held.digits, stream.held.digits);
}

std::string printed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Lines first .. first + count - 1 of a capture of m channels with stamps
// of a step of 0.000125 s, ending in `end`.
std::string plain_lines(int first, int count, int m, const char* end = "\n") {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += printed("%.6f", i * 0.000125);
        for (int j = 0; j < 2 * m; ++j) {
            text += ' ';
            text += std::to_string((i * 7 + j * 3) % 41 - 20);
        }
        text += end;
    }
    return text;
}

// Stamps that leave the step now and then (every `every`-th), or from
// record `from` on at every record.
std::string stamped_lines(int count, int every, int from) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const bool odd = (every > 0 && i > 1 && i % every == 0) || (from >= 0 && i >= from);
        text += printed("%.6f", i * 0.000125 + (odd ? 0.000003 : 0.0));
        text += ' ';
        text += std::to_string(i % 13);
        text += " -";
        text += std::to_string(i % 7);
        text += ".5\n";
    }
    return text;
}

// A line of exactly 511 characters before its LF: a piece of the line count
// ends there.  cr_last: its 511th character is a CR, so the count ends the
// line there and the rest is a line of its own.
std::string line_of_a_piece(bool cr_last) {
    std::string line = "0.5 1 2";
    while (line.size() < 510) line += " ";
    line += cr_last ? "\r" : "7";
    return line + " 8\n";
}

struct SliceCase {
    const char* name;
    std::string (*text)();
    double fc;
};

const SliceCase kCases[] = {
    {"PlainLines", [] { return plain_lines(0, 300, 2); }, 0.0},
    {"PlainLinesShifted", [] { return plain_lines(0, 300, 2); }, 1500.0},
    {"CrLfLines", [] { return plain_lines(0, 120, 2, "\r\n"); }, 0.0},
    {"CrLfLinesShifted", [] { return plain_lines(0, 120, 2, "\r\n"); }, 1500.0},
    {"LoneCrInALine", [] { return plain_lines(0, 40, 1) + "0.1 2\r3\n" + plain_lines(41, 40, 1); },
     0.0},
    {"CrAsTheLastByte", [] { return plain_lines(0, 60, 1) + "1 2 3\r"; }, 0.0},
    {"ZeroBytes",
     [] {
         return plain_lines(0, 50, 2) + std::string("\0\0", 2) + plain_lines(50, 30, 2) +
                std::string("0.01 1 2\0 3 4\n", 14) + plain_lines(81, 30, 2);
     },
     0.0},
    {"PiecesOf511",
     [] { return plain_lines(0, 50, 1) + line_of_a_piece(false) + plain_lines(51, 50, 1); }, 0.0},
    {"PieceEndedByCr",
     [] { return plain_lines(0, 50, 1) + line_of_a_piece(true) + plain_lines(52, 50, 1); }, 0.0},
    {"RecordSplitOverLines",
     [] { return plain_lines(0, 80, 2) + "0.01 1 2\n3 4\n" + plain_lines(81, 80, 2); }, 0.0},
    {"TwoRecordsOnALine",
     [] { return plain_lines(0, 80, 1) + "0.01 1 2 0.0101 3 4\n" + plain_lines(82, 80, 1); },
     1500.0},
    {"LastLineWithoutLf",
     [] {
         std::string t = plain_lines(0, 90, 2);
         return t.substr(0, t.size() - 1);
     },
     0.0},
    {"LastRecordCut", [] { return plain_lines(0, 90, 2) + "0.2 1 2 3"; }, 0.0},
    {"EmptyLines", [] { return plain_lines(0, 50, 2) + "\n\n" + plain_lines(52, 50, 2) + "\n"; },
     0.0},
    {"LongFirstLine",
     [] { return std::string("0") + std::string(3000, ' ') + "1 2\n" + plain_lines(1, 100, 1); },
     0.0},
    {"LongLineAmongThem",
     [] {
         return plain_lines(0, 60, 1) + "0.1" + std::string(2000, ' ') + "1 2\n" +
                plain_lines(61, 60, 1);
     },
     0.0},
    {"ExponentForms",
     [] { return plain_lines(0, 60, 1) + "0.0075 1e-3 2E+2\n" + plain_lines(61, 60, 1); }, 0.0},
    {"HeaderLine", [] { return "# t x\n" + plain_lines(0, 100, 2); }, 0.0},
    // Lines that no slice reads but that hold one record each: the one
    // stream reads them, and the slices behind them serve again.
    {"DoubleBlanks",
     [] {
         return plain_lines(0, 40, 2) + "0.005  1 2 3 4\n" + plain_lines(41, 40, 2) +
                "0.010250 1 2  3 4\n" + plain_lines(83, 60, 2);
     },
     0.0},
    {"DoubleBlanksAmongOddStamps",
     [] {
         std::string t = stamped_lines(6000, 0, 4000);
         const std::size_t at = t.find("0.250000 ");
         return t.insert(t.find(' ', at), " ");
     },
     1500.0},
    // A record that drifts onto the next line and one that drifts back.
    {"DriftThatEnds",
     [] { return plain_lines(0, 40, 1) + "0.005 1 2 0.005125\n3 4\n" + plain_lines(42, 80, 1); },
     0.0},
    {"OddStampsAmongTheStep", [] { return stamped_lines(3000, 37, -1); }, 0.0},
    {"OddStampsShifted", [] { return stamped_lines(3000, 37, -1); }, 1500.0},
    {"EveryStampOddFromTheThird", [] { return stamped_lines(400, 0, 2); }, 0.0},
    {"OddStampsPastAQuarter", [] { return stamped_lines(9000, 0, 5000); }, 0.0},
    {"OddStampsPastAQuarterShifted", [] { return stamped_lines(9000, 3, -1); }, 1500.0},
    {"StampsWithoutStep",
     [] {
         std::string t;
         for (int i = 0; i < 200; ++i) {
             t += '-';
             t += std::to_string(i);
             t += ".25 1 2\n";
         }
         return t;
     },
     0.0},
};

void PrintTo(const SliceCase& c, std::ostream* os) {
    *os << c.name;
}

class Slices : public ::testing::TestWithParam<SliceCase> {};

// Every offset next to a byte of the text other than a digit, point or
// minus, and next to every 37th byte: the lines' starts and ends, CRs, zero
// bytes, blanks of long runs.
std::vector<std::int64_t> spots_of(const std::string& text) {
    std::vector<std::int64_t> spots;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const bool marked = c == '\n' || c == '\r' || c == '\0' || c == '#' || c == 'e' ||
                            c == 'E' || (c == ' ' && k > 0 && text[k - 1] == ' ');
        if (marked || k % 37 == 0) {
            for (std::int64_t d = -1; d <= 1; ++d) {
                const std::int64_t p = static_cast<std::int64_t>(k) + d;
                if (p > 0 && p < static_cast<std::int64_t>(text.size())) spots.push_back(p);
            }
        }
    }
    std::sort(spots.begin(), spots.end());
    spots.erase(std::unique(spots.begin(), spots.end()), spots.end());
    return spots;
}

// The file at path read in slices as the one stream reads it: one cut at
// each of about `single` of the spots, on 2 threads; then many cuts at once,
// every stride-th spot from each of the first `offsets`, on 3 and 7 threads.
void expect_cuts_as_stream(const std::string& path, double fc,
                           const std::vector<std::int64_t>& spots, std::size_t single,
                           std::size_t offsets, std::size_t stride) {
    const Outcome stream = one_stream(path, fc);
    const std::size_t step = std::max<std::size_t>(1, spots.size() / single);
    for (std::size_t k = 0; k < spots.size(); k += step) {
        SCOPED_TRACE("cut at " + std::to_string(spots[k]));
        expect_same(in_slices(path, fc, {0, spots[k]}, 2), stream);
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (const int threads : {3, 7}) {
        for (std::size_t offset = 0; offset < offsets; ++offset) {
            std::vector<std::int64_t> starts = {0};
            for (std::size_t k = offset; k < spots.size(); k += stride) starts.push_back(spots[k]);
            SCOPED_TRACE(std::to_string(threads) + " threads, offset " + std::to_string(offset));
            const Outcome sliced = in_slices(path, fc, starts, threads);
            EXPECT_GT(sliced.slices, 1);
            expect_same(sliced, stream);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST_P(Slices, ReadAsTheOneStreamWhereverTheyBegin) {
    const SliceCase& c = GetParam();
    ScratchDir dir;
    const std::string text = c.text();
    const std::string path = dir.write("cap.txt", text);
    const std::vector<std::int64_t> spots = spots_of(text);
    expect_cuts_as_stream(path, c.fc, spots, 300, 5, std::max<std::size_t>(1, spots.size() / 40));
}

INSTANTIATE_TEST_SUITE_P(Texts, Slices, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SliceCase>& info) {
                             return std::string(info.param.name);
                         });

// Generated captures, mostly plain lines with the damage that real ones
// show now and then, cut at random offsets.
class CaptureMaker : public testing::RandomDraws {
   public:
    using RandomDraws::RandomDraws;

    std::string value() {
        switch (uniform(0, 30)) {
            case 0:
                return printed("%.6e", unit() * 1e-3);
            case 1:
                return "-0";
            case 2:
                return printed("%.17g", unit());
            default:
                return printed("%.7g", unit() * 2.0 - 1.0);
        }
    }

    std::string capture(int lines, int m) {
        std::string text;
        const bool odd_often = chance(30);
        for (int i = 0; i < lines; ++i) {
            const bool odd = chance(odd_often ? 40 : 2);
            std::string line = printed("%.6f", i * 0.000125 + (odd ? 0.000003 : 0.0));
            int fields = 2 * m;
            // (The first line gives M: it is kept whole.)
            const bool whole = i == 0;
            if (!whole && chance(1)) fields += chance(50) ? 1 : -1;
            for (int k = 0; k < fields; ++k) {
                line += chance(99) ? " " : "  ";
                line += value();
            }
            if (!whole && chance(1)) line.clear();
            if (!whole && chance(1)) line += std::string(1, '\0');
            text += line + (chance(5) ? "\r\n" : "\n");
        }
        if (chance(30)) text.pop_back();
        return text;
    }
};

TEST(SlicesAtRandom, ReadAsTheOneStream) {
    CaptureMaker draw(20270102);
    ScratchDir dir;
    for (int round = 0; round < 40; ++round) {
        const int m = draw.uniform(1, 4);
        const std::string text = draw.capture(draw.uniform(2, 3000), m);
        const std::string path = dir.write("cap.txt", text);
        const double fc = draw.chance(50) ? 0.0 : 1500.0;
        const Outcome stream = one_stream(path, fc);
        for (const int threads : {2, 3, 7}) {
            std::vector<std::int64_t> starts = {0};
            const int cuts = draw.uniform(1, 12);
            for (int k = 0; k < cuts; ++k)
                starts.push_back(draw.uniform(1, static_cast<int>(text.size())));
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(threads) +
                         " threads");
            expect_same(in_slices(path, fc, starts, threads), stream);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// The thread count chooses the slices of a file of a few MiB by itself,
// more of them than threads; one thread counts it as one stream, read ahead.
TEST(SlicesOfTheThreads, ComeFromTheThreadCount) {
    ScratchDir dir;
    const std::string text = plain_lines(0, 250000, 2);
    const std::string path = dir.write("cap.txt", text);
    const Outcome stream = one_stream(path, 0.0);
    const auto least = static_cast<int>(static_cast<std::int64_t>(text.size()) / kSliceLeast);
    ASSERT_GE(least, 5);
    for (const int threads : {2, 3, 7}) {
        set_work_thread_count(threads);
        SampleFilePasses passes;
        count_sample_file(path, 0.0, passes);
        EXPECT_EQ(passes.slices.count, std::min(threads * kSlicesPerThread, least));
        EXPECT_EQ(passes.ahead.samples.stamp_store, nullptr);
        const Outcome sliced = second_pass_of(passes);
        expect_same(sliced, stream);
    }
    set_work_thread_count(1);
    SampleFilePasses passes;
    count_sample_file(path, 0.0, passes);
    EXPECT_EQ(passes.slices.count, 0);
    EXPECT_NE(passes.ahead.samples.stamp_store, nullptr);
    release_records_ahead(passes.ahead);
    set_work_thread_count(0);
}

// Slices of at least their least size, as many as kSlicesPerThread a
// thread make or as keep each within kSliceMost where those are more, never
// more than kMostSlices, evenly spread; none for one thread or for a file of
// one slice.
TEST(ProposedSlices, ManyForEachThreadWithinTheirLeastSize) {
    constexpr std::int64_t kMiB = kSliceLeast;
    const struct {
        std::int64_t size;
        int threads;
        int count;
    } cases[] = {
        {100 * kMiB, 1, 0},
        {100 * kMiB, 2, 100 * kMiB / kSliceMost},
        {100 * kMiB, 4, 4 * kSlicesPerThread},
        {100 * kMiB, 15, 100},
        {1000 * kMiB, 40, kMostSlices},
        {500 * kMiB, 4, 500 * kMiB / kSliceMost},
        {500 * kMiB + 1, 4, 500 * kMiB / kSliceMost + 1},
        {2000 * kMiB, 2, kMostSlices},
        {5 * kMiB + 7, 4, 5},
        {2 * kMiB, 3, 2},
        {2 * kMiB - 1, 8, 0},
        {kMiB / 2, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.threads) + " threads");
        std::int64_t starts[kMostSlices];
        const int count = proposed_slice_starts(c.size, c.threads, starts);
        ASSERT_EQ(count, c.count);
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(starts[k], c.size / count * k);
            if (k > 0) {
                EXPECT_GE(starts[k] - starts[k - 1], kSliceLeast);
            }
        }
    }
}

// A file written again between the passes is read as one stream with the
// counts of the first, as one thread reads it: here its lines move against
// the slices' starts, all of them plain still.
TEST(SlicesOfAChangedFile, AreReadAsOneStream) {
    ScratchDir dir;
    const std::string before = plain_lines(0, 200, 2);
    const std::string path = dir.write("cap.txt", before);
    const std::int64_t starts[] = {0, 1000, 2000, 3000};
    set_work_thread_count(3);
    SampleFilePasses sliced;
    count_sample_file_in_slices(path, 0.0, sliced, starts, 4);
    ASSERT_EQ(sliced.slices.count, 4);
    set_work_thread_count(1);
    SampleFilePasses stream;
    count_sample_file(path, 0.0, stream, false);
    // The file's times are taken from a clock of a few milliseconds.
    ::usleep(20000);
    // Line 10 moved to the end: the same size, the same lines.
    const std::size_t from = before.find("0.001250 ");
    const std::size_t to = before.find('\n', from) + 1;
    dir.write("cap.txt",
              before.substr(0, from) + before.substr(to) + before.substr(from, to - from));
    const Outcome expected = second_pass_of(stream);
    set_work_thread_count(3);
    expect_same(second_pass_of(sliced), expected);
    set_work_thread_count(0);
}

// Long lines, up to and past the longest that a slice takes.  A sample's
// text: a plain number of `size` characters (one to nine), now and then an
// exponent form.
std::string sample_text(testing::RandomDraws& draw, int size) {
    if (size == 8 && draw.chance(10)) return "1.25e-0" + std::to_string(draw.uniform(0, 9));
    std::string text;
    int rest = size;
    if (rest >= 2 && draw.chance(50)) {
        text += '-';
        --rest;
    }
    const int point = rest >= 2 && draw.chance(80) ? draw.uniform(0, rest - 1) : -1;
    for (int k = 0; k < rest; ++k)
        text += k == point ? '.' : static_cast<char>('0' + draw.uniform(0, 9));
    return text;
}

// Line i of `fields` fields, exactly `length` characters with its end:
// stamps by the step, every seventh off it.
std::string line_of_length(testing::RandomDraws& draw, int i, int fields, std::size_t length,
                           const std::string& end) {
    const std::string stamp = printed("%.6f", i * 0.000125 + (i % 7 == 3 ? 0.000003 : 0.0));
    const auto samples = static_cast<std::size_t>(fields - 1);
    const std::size_t fixed = stamp.size() + samples + end.size();
    if (length < fixed + samples || length > fixed + 9 * samples) return "(no such line)\n";
    std::vector<int> size(samples);
    std::size_t total = fixed;
    for (int& z : size) {
        z = draw.uniform(1, 9);
        total += static_cast<std::size_t>(z);
    }
    while (total != length) {
        int& z = size[static_cast<std::size_t>(draw.uniform(0, fields - 2))];
        if (total > length && z > 1) {
            --z;
            --total;
        } else if (total < length && z < 9) {
            ++z;
            ++total;
        }
    }
    std::string line = stamp;
    for (const int z : size) line += ' ' + sample_text(draw, z);
    return line + end;
}

// A line of a text of long lines: its length with its end, and the fields
// it has beyond (or short of) 2m + 1.
struct LongLine {
    std::size_t length;
    int extra_fields = 0;
};

std::string long_lines(int m, const std::vector<LongLine>& lines, const std::string& end = "\n") {
    testing::RandomDraws draw(static_cast<std::uint64_t>(m) * 7919 + lines.size());
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += line_of_length(draw, static_cast<int>(i), 2 * m + 1 + lines[i].extra_fields,
                               lines[i].length, end);
    return text;
}

// count lines of m = 300 channels, of 2500 to 6000 characters, line
// `changed` (if any) with extra fields.
std::vector<LongLine> wide_lines(int count, int changed = -1, int extra = 0, int changed_too = -1,
                                 int extra_too = 0) {
    std::vector<LongLine> lines;
    for (int i = 0; i < count; ++i) {
        const auto length = static_cast<std::size_t>(2500 + (i * 7919) % 3500);
        lines.push_back({length, i == changed ? extra : i == changed_too ? extra_too : 0});
    }
    return lines;
}

constexpr int kWide = 300;
// Lines of this many channels hold from 16009 to 80009 characters.
constexpr int kWidest = 4000;
constexpr std::size_t kMostLine = kSliceLineCharacters;
constexpr std::size_t kChunk = std::size_t{128} << 10;  // a slice's chunk as read

const SliceCase kLongCases[] = {
    {"WideLines", [] { return long_lines(kWide, wide_lines(48)); }, 0.0},
    {"WideLinesShifted", [] { return long_lines(kWide, wide_lines(48)); }, 1500.0},
    {"WideCrLfLines", [] { return long_lines(kWide, wide_lines(48), "\r\n"); }, 1500.0},
    // The first slice's first chunk ends in the third line, of the longest
    // length taken, most of which is carried; lines of one character more
    // are left to the one stream.
    {"LinesAtTheBound",
     [] {
         return long_lines(kWidest, {{30000},
                                     {36000},
                                     {kMostLine},
                                     {20000},
                                     {kMostLine - 1},
                                     {kMostLine + 1},
                                     {25000},
                                     {kMostLine},
                                     {20000},
                                     {20000},
                                     {kMostLine + 1},
                                     {30000}});
     },
     0.0},
    {"LinesAtTheBoundShifted",
     [] {
         return long_lines(
             kWidest,
             {{40000}, {30000}, {kMostLine}, {kMostLine + 1}, {20000}, {kMostLine}, {30000}});
     },
     1500.0},
    // CR LF ends: the line's length is that of its text once CR LF is
    // joined into LF; the second line's CR is the first chunk's last byte,
    // and that line is of the longest length taken.
    {"CrLfLinesAtTheBound",
     [] {
         return long_lines(kWidest,
                           {{kMostLine},
                            {kChunk + 1 - kMostLine},
                            {kMostLine + 1},
                            {kMostLine + 2},
                            {30000},
                            {20000}},
                           "\r\n");
     },
     0.0},
    // A long line of a field too few (the record takes the next line's first
    // field) and later one of a field too many, and the other way round.
    {"LongLineOneFieldTooFew", [] { return long_lines(kWide, wide_lines(40, 12, -1, 25, 1)); },
     0.0},
    {"LongLineOneFieldTooMany", [] { return long_lines(kWide, wide_lines(40, 12, 1, 25, -1)); },
     1500.0},
    {"LongLinesOfFewerFields", [] { return long_lines(kWide, wide_lines(30, 20, -2)); }, 0.0},
    {"LongLineWithATab",
     [] {
         std::string t = long_lines(kWide, wide_lines(40));
         const std::size_t at = t.find('\n', t.size() / 2);
         t[t.find(' ', at + 3000)] = '\t';
         return t;
     },
     0.0},
    {"LongLineWithTwoBlanks",
     [] {
         std::string t = long_lines(kWide, wide_lines(40));
         return t.insert(t.find(' ', t.find('\n', t.size() / 3) + 2000), " ");
     },
     1500.0},
    {"LongLastLineWithoutLf",
     [] {
         std::string t = long_lines(kWide, wide_lines(40));
         t.pop_back();
         return t;
     },
     0.0},
};

class LongLineSlices : public ::testing::TestWithParam<SliceCase> {};

// Cuts at line starts, one character either side of them and in the middle
// of lines, a few dozen of them: the lines are long, the text large.
TEST_P(LongLineSlices, ReadAsTheOneStream) {
    const SliceCase& c = GetParam();
    ScratchDir dir;
    const std::string text = c.text();
    ASSERT_EQ(text.find("(no such line)"), std::string::npos);
    const std::string path = dir.write("cap.txt", text);
    std::vector<std::int64_t> spots;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t lf = text.find('\n', from);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        for (const std::size_t p : {from - 1, from, from + 1, (from + end) / 2})
            if (p > 0 && p < text.size()) spots.push_back(static_cast<std::int64_t>(p));
        from = end;
    }
    expect_cuts_as_stream(path, c.fc, spots, 24, 2, 3);
}

INSTANTIATE_TEST_SUITE_P(Texts, LongLineSlices, ::testing::ValuesIn(kLongCases),
                         [](const ::testing::TestParamInfo<SliceCase>& info) {
                             return std::string(info.param.name);
                         });

// A slice's own reading takes every line up to the longest that is one
// record, values as the one stream reads them, and stops at the first line
// that is not, at its start: the one stream reads that line.
struct SliceReadingCase {
    const char* name;
    int m;
    std::vector<LongLine> lines;
    std::size_t taken;
};

const SliceReadingCase kSliceReadings[] = {
    {"UpToTheLongest",
     kWidest,
     {{20000}, {kMostLine - 1}, {kMostLine}, {kMostLine + 1}, {20000}},
     3},
    {"FieldTooFew", kWide, wide_lines(9, 5, -1, 6, 1), 5},
    {"FieldTooMany", kWide, wide_lines(9, 4, 1, 5, -1), 4},
};

void PrintTo(const SliceReadingCase& c, std::ostream* os) {
    *os << c.name;
}

class SliceReading : public ::testing::TestWithParam<SliceReadingCase> {};

TEST_P(SliceReading, TakesTheLinesThatAreOneRecordEach) {
    const SliceReadingCase& c = GetParam();
    ScratchDir dir;
    const std::string text = long_lines(c.m, c.lines);
    ASSERT_EQ(text.find("(no such line)"), std::string::npos);
    const std::string path = dir.write("cap.txt", text);
    const auto n = static_cast<std::int32_t>(c.lines.size());
    std::size_t taken_end = 0;
    for (std::size_t k = 0; k < c.taken; ++k) taken_end = text.find('\n', taken_end) + 1;
    for (const double fc : {0.0, 1500.0}) {
        const testing::Records exact = testing::read_records(path, n, c.m, fc, true);
        testing::Records sliced;
        sliced.t.assign(exact.t.size(), 0.0);
        sliced.re.assign(exact.re.size(), 0.0f);
        sliced.im.assign(exact.im.size(), 0.0f);
        SampleSet set;
        set.sample_count = n;
        set.channel_count = c.m;
        set.stamp_store = sliced.t.data();
        set.x_re = sliced.re.data();
        set.x_im = sliced.im.data();
        InputTextFile file;
        ASSERT_EQ(open_text_input(file, path, std::size_t{1} << 20), 0);
        detail::RecordLoop loop;
        continue_slice_records(file, n, c.m, fc, set, loop);
        finish_records(c.m, fc, set, loop);
        EXPECT_EQ(loop.i, static_cast<std::int32_t>(c.taken));
        EXPECT_EQ(file.pos - kInputHeadroom, taken_end);
        close_text_input(file);
        const std::size_t samples = c.taken * static_cast<std::size_t>(c.m);
        for (std::size_t k = 0; k < c.taken; ++k)
            ASSERT_EQ(bits_of(sliced.t[k]), bits_of(exact.t[k])) << "t[" << k << "]";
        for (std::size_t k = 0; k < samples; ++k) {
            ASSERT_EQ(bits_of(sliced.re[k]), bits_of(exact.re[k])) << "re[" << k << "]";
            ASSERT_EQ(bits_of(sliced.im[k]), bits_of(exact.im[k])) << "im[" << k << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SliceReading, ::testing::ValuesIn(kSliceReadings),
                         [](const ::testing::TestParamInfo<SliceReadingCase>& info) {
                             return std::string(info.param.name);
                         });

using SlicesDeathTest = ::testing::Test;

// The failures of the second pass are those of the one stream.
TEST(SlicesDeathTest, FailAtTheSecondOpenAsTheOneStream) {
    ScratchDir dir;
    const std::string capture = dir.write("cap.txt", plain_lines(0, 100, 1));
    const std::string link = dir.path() + "/link.txt";
    const std::int64_t starts[] = {0, 700, 1400};
    for (const char* second : {"/dev/zero", "absent"}) {
        const auto both_passes = [&] {
            ::unlink(link.c_str());
            if (::symlink(capture.c_str(), link.c_str()) != 0) std::exit(99);
            set_work_thread_count(2);
            SampleFilePasses passes;
            count_sample_file_in_slices(link, 0.0, passes, starts, 3);
            if (passes.slices.count != 3) std::exit(97);
            ::unlink(link.c_str());
            if (::symlink(second, link.c_str()) != 0) std::exit(98);
            read_sample_file(passes);
            std::exit(0);
        };
        if (std::string(second) == "absent")
            EXPECT_EXIT(both_passes(), ::testing::ExitedWithCode(2),
                        "runtime error 2 \\(file not found\\) at line 55 ");
        else
            EXPECT_EXIT(both_passes(), ::testing::ExitedWithCode(1),
                        "runtime error 1 \\(illegal function call\\) at line 55 ");
    }
}

}  // namespace
}  // namespace optcomb
