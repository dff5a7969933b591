// The two passes over the sample file: line and channel counts, records read
// as one stream of fields, the frequency shift, the records read ahead, and
// the failure exits, through the passes of a capture (capture.h) and those of
// a text file.
#include "input/sample_file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/capture.h"
#include "input/frequency_shift.h"
#include "input/stamp_steps.h"
#include "input_fixture.h"
#include "numeric/time_stamps.h"

namespace optcomb {
namespace {

using testing::read_records;
using testing::Records;
using testing::ScratchDir;

// One row of the field count table. The name becomes the test's suffix, and the two other members
// are the input and the count expected for it.
struct FieldCountCase {
    const char* name;
    // A std::string rather than a C string, because one row holds zero bytes: "\0 \0" is built
    // with an explicit length of 3 and would otherwise end before its first character.
    std::string line;
    std::int64_t fields;
};

// googletest finds this overload by argument-dependent lookup and prints the short name for a
// failing row instead of a dump of the struct's bytes.
void PrintTo(const FieldCountCase& c, std::ostream* os) {
    *os << c.name;
}

class LineFields : public ::testing::TestWithParam<FieldCountCase> {};

// A field ends where a run of spaces begins, so "  1   2 3   " gives 3: runs at either end add
// nothing. Tabs and commas are ordinary text, hence 1 for "1,2,3" but 3 for "1, 2, 3". A line
// without text still counts as one field, which later makes an empty line take up a place in the
// stream of records.
TEST_P(LineFields, CountsRunsOfSpacesBetweenFields) {
    const FieldCountCase& c = GetParam();
    EXPECT_EQ(count_line_fields(c.line.data(), c.line.size()), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFields,
    ::testing::Values(FieldCountCase{"Empty", "", 1}, FieldCountCase{"Spaces", "    ", 1},
                      FieldCountCase{"One", "1", 1}, FieldCountCase{"Three", "1 2 3", 3},
                      FieldCountCase{"SpaceRuns", "  1   2 3   ", 3},
                      FieldCountCase{"Tabs", "1\t2\t3", 1}, FieldCountCase{"Commas", "1,2,3", 1},
                      FieldCountCase{"CommaSpace", "1, 2, 3", 3},
                      FieldCountCase{"ZeroBytesAreFields", std::string("\0 \0", 3), 2},
                      FieldCountCase{"Header", "time re1 im1 re2 im2", 5}),
    [](const ::testing::TestParamInfo<FieldCountCase>& info) {
        // The returned name becomes part of the test's full name, so it has to be non-empty,
        // unique within the table and made of ASCII letters and digits.
        return std::string(info.param.name);
    });

// Records taken from the stream of fields, whatever the lines look like.
struct RecordCase {
    // No line count is derived here: n and m are handed to the reader as they stand, so a row can
    // ask for records that do not match the shape of its lines.
    const char* name;
    std::string text;
    std::int32_t n;
    std::int32_t m;
    std::vector<double> t;
    // Samples lie record by record with the channels of one record side by side, so channel j of
    // record i is at i * m + j. With m = 2, the 7 of "1.5 5 6 7 8" is at index 3.
    std::vector<float> re;
    std::vector<float> im;
};

class SecondPassRecords : public ::testing::TestWithParam<RecordCase> {};

// A frequency of 0.0 keeps the rotation out of the comparison. A record counts as begun once its
// first field is there, so one completed with zeros still counts.
TEST_P(SecondPassRecords, HoldTheFieldsInStreamOrder) {
    const RecordCase& c = GetParam();
    ScratchDir dir;
    const Records r = read_records(dir.write("in.txt", c.text), c.n, c.m, 0.0);
    EXPECT_EQ(r.begun, c.n);
    EXPECT_EQ(r.t, c.t);
    EXPECT_EQ(r.re, c.re);
    EXPECT_EQ(r.im, c.im);
}

// Line ends separate fields just as blanks do, and an empty line supplies one field read as 0. "1
// 2 3", an empty line, "4 5 6" and "7 8 9" therefore become the records 1 2 3, 0 4 5, 6 7 8 and 9
// 0 0. Text is read as far as it forms a number: "2re" gives 2 and "time" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SecondPassRecords,
    ::testing::Values(
        RecordCase{"ValuesInTheirPlaces",
                   "0.5 1 2 3 4\n  1.5   5 6\t7 8  \n2.5, 9, 10, 11, 12\r\n",
                   3,
                   2,
                   {0.5, 1.5, 2.5},
                   {1, 3, 5, 7, 9, 11},
                   {2, 4, 6, 8, 10, 12}},
        RecordCase{"RecordsDriftThroughLinesOfFourFields",
                   "1 2 3 4\n5 6 7 8\n9 10 11 12\n",
                   3,
                   1,
                   {1, 4, 7},
                   {2, 5, 8},
                   {3, 6, 9}},
        RecordCase{
            "HeaderLineIsTheFirstRecord", "time 2re im\n1 2 3\n", 2, 1, {0, 1}, {2, 2}, {0, 3}},
        RecordCase{"OneEmptyLineDisplacesTheRestByOneField",
                   "1 2 3\n\n4 5 6\n7 8 9\n",
                   4,
                   1,
                   {1, 0, 6, 9},
                   {2, 4, 7, 0},
                   {3, 5, 8, 0}},
        RecordCase{"EmptyLastLineIsARecordOfZeros",
                   "1 2 3\n4 5 6\n\n",
                   3,
                   1,
                   {1, 4, 0},
                   {2, 5, 0},
                   {3, 6, 0}},
        RecordCase{"ShortLastLineIsCompletedWithZeros",
                   "1 2 3 4 5\n6 7",
                   2,
                   2,
                   {1, 6},
                   {2, 4, 7, 0},
                   {3, 5, 0, 0}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The lines hold 3 + 1 + 1 + 3 + 3 = 11 fields. Records of three fields use them up as 1 2 3, 0 0
// 4, 5 6 7 and 8 9 0, so the fifth record asked for never begins.
TEST(SecondPass, TwoEmptyLinesLeaveTooFewRecords) {
    ScratchDir dir;
    const Records r = read_records(dir.write("in.txt", "1 2 3\n\n\n4 5 6\n7 8 9\n"), 5, 1, 0.0);
    EXPECT_EQ(r.begun, 4);
}

// One record of one channel takes three fields; 99 and 98 stay in the stream and must neither
// start a second record nor alter the first.
TEST(SecondPass, FieldsAfterTheLastRecordAreNotRead) {
    ScratchDir dir;
    const Records r = read_records(dir.write("in.txt", "1 2 3 99 98\n"), 1, 1, 0.0);
    EXPECT_EQ(r.begun, 1);
    EXPECT_EQ(r.re, (std::vector<float>{2}));
}

// Comparing the bytes tells -0.0 from 0.0 and lets a NaN equal a NaN of the same bits; == would do
// the opposite in both cases.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A frequency, a one-record file and the exact floats expected after the turn. Hexadecimal
// literals spell those floats without any decimal rounding.
struct ShiftCase {
    const char* name;
    double fc;
    std::string record;
    float re;
    float im;
};

void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name;
}

class Shift : public ::testing::TestWithParam<ShiftCase> {};

// The turn is frequency times time stamp, counted in full circles: 1.0 * 0.25 takes (1, 0) a
// quarter round to (0, 1), apart from a tiny rounding remainder that is part of the expected bits.
TEST_P(Shift, TurnsTheSampleBitExactly) {
    const ShiftCase& c = GetParam();
    ScratchDir dir;
    const Records r = read_records(dir.write("in.txt", c.record), 1, 1, c.fc);
    ASSERT_EQ(r.begun, 1);
    EXPECT_TRUE(same_bits(r.re[0], c.re)) << r.re[0] << " expected " << c.re;
    EXPECT_TRUE(same_bits(r.im[0], c.im)) << r.im[0] << " expected " << c.im;
}

// The product alone decides the turn: 1000 * 0.00025 has to give the same bits as 1 * 0.25. Whole
// turns must leave the sample untouched: 4 * 2 is 8 circles, and 0x1p52 * 1.5 is so large that a
// double has no fraction left at that size. A negative quarter takes (0, 1) to (1, 0), with its
// own rounding remainder.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shift,
    ::testing::Values(
        ShiftCase{"HalfTurn", 1.0, "0.5 1 0", -1.0f, -0x1.777a5cp-24f},
        ShiftCase{"QuarterTurn", 1.0, "0.25 1 0", -0x1.777a5cp-25f, 1.0f},
        ShiftCase{"QuarterTurnFromProduct", 1000.0, "0.00025 1 0", -0x1.777a5cp-25f, 1.0f},
        ShiftCase{"NegativeQuarterIsThreeQuarters", 1.0, "-0.25 0 1", 1.0f, 0x1.199bc6p-23f},
        ShiftCase{"WholeTurns", 4.0, "2 0.3 -0.7", 0.3f, -0.7f},
        ShiftCase{"BeyondTwoTo52", 0x1p52, "1.5 0.3 -0.7", 0.3f, -0.7f},
        ShiftCase{"NoShiftKeepsValue", 0.0, "123.456 0.1 -2.5e-3", 0.1f, -2.5e-3f}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// EXPECT_EQ on floats takes -0.0 and 0.0 as equal, so this accepts either sign; the tests of the
// zero rotation below settle the sign itself.
TEST(Shift, NoShiftMayOnlyChangeTheSignOfAZero) {
    ScratchDir dir;
    const Records r = read_records(dir.write("in.txt", "1 -0.0 -0.0"), 1, 1, 0.0);
    EXPECT_EQ(r.re[0], 0.0f);
    EXPECT_EQ(r.im[0], 0.0f);
}

// Without a frequency every sample turns by the rotation 1 + (-0)i: signed
// zeros, infinities and NaNs in every pairing, as the turn itself gives them.
TEST(Shift, NoShiftTurnsEverySampleAsTheZeroRotation) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each text stands beside the float it must be read as. "1e40" is beyond the range of float
    // and becomes infinity, while "1e-45" rounds to the smallest subnormal, 0x1p-149.
    const std::vector<std::pair<std::string, float>> parts = {
        {"0", 0.0f},     {"-0.0", -0.0f}, {"0.5", 0.5f},   {"-2.5", -2.5f},     {"1e40", inf},
        {"-1e40", -inf}, {"nan.", nan},   {"-nan.", -nan}, {"1e-45", 0x1p-149f}};
    std::string text;
    for (const auto& a : parts)
        for (const auto& b : parts) text += "1 " + a.first + " " + b.first + "\n";
    ScratchDir dir;
    // Nine parts paired with nine make 81 records, one line for each pair.
    const std::int32_t n = static_cast<std::int32_t>(parts.size() * parts.size());
    const Records r = read_records(dir.write("in.txt", text), n, 1, 0.0);
    ASSERT_EQ(r.begun, n);
    // Runs along with the same two nested loops that built the text, so pair (row, column) is
    // record 9 * row + column. Changing one loop order means changing the other.
    std::size_t k = 0;
    for (const auto& a : parts) {
        for (const auto& b : parts) {
            float re;
            float im;
            // The expected value comes from shift_sample itself, given the zero rotation and the
            // floats directly. The test thus compares the reader's way of turning with a single
            // plain turn, not with figures written by hand.
            shift_sample(Rotation{1.0f, -0.0f}, a.second, b.second, re, im);
            EXPECT_TRUE(same_bits(r.re[k], re))
                << a.first << " " << b.first << ": " << r.re[k] << " expected " << re;
            EXPECT_TRUE(same_bits(r.im[k], im))
                << a.first << " " << b.first << ": " << r.im[k] << " expected " << im;
            ++k;
        }
    }
}

// Without a frequency, over many records (the turn goes a block of records at
// a time) with now and then a time stamp that is infinite or NaN, whose record
// turns by the NaN rotation instead.
TEST(Shift, NoShiftTurnsLongRunsAndSkipsRecordsOfNonFiniteTime) {
    // parts and values run in parallel: the text at an index must be read as the float at the same
    // index, and both indexes below are taken modulo their length of 6.
    const char* parts[] = {"0", "-0.0", "0.5", "-2.5", "1e40", "nan."};
    const float values[] = {0.0f,
                            -0.0f,
                            0.5f,
                            -2.5f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    const std::int32_t m = 3;
    const std::int32_t n = 2000;
    std::string text;
    std::vector<double> stamps;
    std::vector<float> a_values;
    std::vector<float> b_values;
    for (std::int32_t i = 0; i < n; ++i) {
        // Picks records 17, 348, 679, 1010, 1341 and 1672. The odd ones get "1e999", which
        // overflows a double to infinity, and the even ones get NaN, so both kinds interrupt long
        // runs of finite stamps.
        const bool odd_time = i % 331 == 17;
        text += odd_time ? (i % 2 ? "1e999" : "nan.") : std::to_string(i);
        stamps.push_back(odd_time ? (i % 2 ? std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::quiet_NaN())
                                  : static_cast<double>(i));
        for (std::int32_t j = 0; j < m; ++j) {
            // The two strides differ so that the pairings change from record to record. For i = 1
            // and j = 2, a is 9 % 6 = 3, the text "-2.5", and b is 12 % 6 = 0, the text "0".
            const int a = (i * 7 + j) % 6;
            const int b = (i * 5 + j * 3 + 1) % 6;
            text += std::string(" ") + parts[a] + " " + parts[b];
            a_values.push_back(values[a]);
            b_values.push_back(values[b]);
        }
        text += "\n";
    }
    ScratchDir dir;
    const Records r = read_records(dir.write("in.txt", text), n, m, 0.0);
    ASSERT_EQ(r.begun, n);
    for (std::size_t k = 0; k < a_values.size(); ++k) {
        // k counts samples across all records, so dividing by the channel count gives the record:
        // with m = 3, sample 7 belongs to record 2.
        const double t = stamps[k / m];
        // Zero times a finite stamp is no turn, but zero times infinity or NaN is NaN, so those
        // records take their rotation from rotation_for instead of the constant.
        const Rotation turn = std::isfinite(t) ? Rotation{1.0f, -0.0f} : rotation_for(0.0, t);
        float re;
        float im;
        shift_sample(turn, a_values[k], b_values[k], re, im);
        // An assertion rather than an expectation: a systematic mismatch stops at the first of the
        // 6000 samples instead of reporting them all.
        ASSERT_TRUE(same_bits(r.re[k], re) && same_bits(r.im[k], im))
            << "sample " << k << " of time " << t << ": " << r.re[k] << " " << r.im[k]
            << " expected " << re << " " << im;
    }
}

TEST(Shift, InfiniteOrNanFrequencyGivesNanSamples) {
    ScratchDir dir;
    // The zero time stamp and the record of zeros after the end turn NaN too.
    const std::string path = dir.write("in.txt", "0 1 2\n0.5 3 4\n");
    // No special case for time zero may hide the frequency: infinity times 0 is NaN, and infinity
    // times 0.5 is an infinite angle, whose sine and cosine are NaN.
    for (double fc :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        // Three records are asked of a file that holds two, so begun must stop at 2.
        const Records r = read_records(path, 3, 1, fc);
        EXPECT_EQ(r.begun, 2);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_TRUE(std::isnan(r.re[k])) << fc << " record " << k;
            EXPECT_TRUE(std::isnan(r.im[k])) << fc << " record " << k;
        }
    }
}

// What a run takes from the two passes, with or without the records read
// ahead: the counts, the samples of the first n records and whether the file
// was too short.
struct BothPasses {
    std::int64_t n = 0;
    std::int64_t m = 0;
    bool too_short = false;
    bool read_ahead = false;  // the arrays were the first pass's
    // Bit patterns instead of floating values, so that comparing two vectors tells the signs of
    // zeros apart and lets equal NaNs match.
    std::vector<std::uint64_t> t;
    std::vector<std::uint32_t> re;
    std::vector<std::uint32_t> im;
};

BothPasses run_both_passes(const std::string& path, double fc, bool ahead_allowed) {
    BothPasses got;
    SampleFilePasses passes;
    count_sample_file(path, fc, passes, ahead_allowed);
    const std::int64_t n = got.n = passes.sample_count;
    const std::int64_t m = got.m = passes.channel_count;
    const SampleReading reading = read_sample_file(passes);
    got.too_short = reading.too_short;
    got.read_ahead = reading.taken_over;
    const SampleSet& set = reading.samples;
    if (!got.too_short) {
        std::vector<double> stamps(static_cast<std::size_t>(n));
        const double* const t = time_stamps_at(set, 0, n, stamps.data());
        for (std::int64_t i = 0; i < n; ++i) got.t.push_back(std::bit_cast<std::uint64_t>(t[i]));
        for (std::int64_t q = 0; q < n * m; ++q) {
            got.re.push_back(std::bit_cast<std::uint32_t>(set.x_re[q]));
            got.im.push_back(std::bit_cast<std::uint32_t>(set.x_im[q]));
        }
    }
    CaptureSamples held;
    held.samples = reading.samples;
    held.mapped = reading.taken_over;
    release_capture_samples(held);
    return got;
}

struct AheadCase {
    const char* name;
    std::string text;
    double fc;
    bool read_ahead;  // whether the first pass's arrays are taken over
};

void PrintTo(const AheadCase& c, std::ostream* os) {
    *os << c.name;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += line;
    return text;
}

// Lines of a capture: "i/8 re im re im".
std::string capture_lines(int lines) {
    std::string text;
    // Room for the longest line: up to 16 characters for the %.9g and 14 for each of the four
    // %.7g, with four blanks, a minus sign and the line end, make 78.
    char line[96];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "%.9g %.7g %.7g -%.7g %.7g\n", i / 8.0, i * 0.37,
                      1.0 / (i + 1), i * 0.011, 0.5 + i);
        text += line;
    }
    return text;
}

// Records read ahead by the first pass give what the second pass reads: the
// same counts, samples bit for bit, and the same shortness; and where they
// cannot be used, the second pass reads the file as before.
class ReadAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(ReadAhead, GivesWhatTheSecondPassReads) {
    const AheadCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write("in.txt", c.text);
    const BothPasses twice = run_both_passes(path, c.fc, false);
    const BothPasses once = run_both_passes(path, c.fc, true);
    EXPECT_EQ(once.read_ahead, c.read_ahead);
    EXPECT_EQ(once.n, twice.n);
    EXPECT_EQ(once.m, twice.m);
    EXPECT_EQ(once.too_short, twice.too_short);
    EXPECT_EQ(once.t, twice.t);
    EXPECT_EQ(once.re, twice.re);
    EXPECT_EQ(once.im, twice.im);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAhead,
    ::testing::Values(
        AheadCase{"Capture", capture_lines(3000), 0.0, true},
        AheadCase{"CaptureShifted", capture_lines(3000), 1500.0, true},
        AheadCase{"CrLfAndNoFinalLineEnd", "0 1 2\r\n1 3 4\r\n2 5 6", 0.0, true},
        AheadCase{"SevenFieldLines", repeated("1 2 3 4 5 6 7\n", 500), 0.0, true},
        // More records than lines (a first line of fewer fields than the
        // others): no record is begun beyond the lines begun in the chunks
        // read so far, so the records stop once they catch up with those of
        // the first chunk, and the file is read again.  Within a single chunk
        // they stop at its last line, the N-th.
        AheadCase{"RecordsOutpaceTheLines", "0 1 2 3 4\n" + repeated("1 2 3 4 5 6 7 8 9\n", 120000),
                  0.0, false},
        AheadCase{"RecordsOutpaceTheLinesOfOneChunk",
                  "0 1 2 3 4\n" + repeated("1 2 3 4 5 6 7 8 9\n", 500), 0.0, true},
        // N = 2: the second record is the start of the second line, and the
        // records stop there, however long that line is.
        AheadCase{"LongSecondLine", "0 1 2 3 4\n" + repeated("5 6 ", 300000) + "\n", 0.0, true},
        AheadCase{"TwoEmptyLinesTooShort", "1 2 3\n\n\n4 5 6\n", 0.0, true},
        AheadCase{"EmptyLastLine", "0 1 2 3 4\n1 3 4 5 6\n\n", 0.0, true},
        // Lines cut into pieces of 511 characters by a CR.
        AheadCase{"CrEndsAPiece", "0 1 2\n" + std::string(508, '7') + " 1\r2 3\n4 5 6\n", 0.0,
                  true},
        // A first line longer than a chunk is counted alone, and the second
        // pass reads the records.
        AheadCase{"FirstLineBeyondTheFirstChunk",
                  "0 1 2" + std::string(kInputChunkSize, ' ') + "\n1 2 3\n", 0.0, false},
        // A long first line leaves too little room for the short lines after
        // it: the records stop at the room, and the file is read again.
        AheadCase{"RoomFullBeforeTheLastLine",
                  "0 1 2" + std::string(3000, ' ') + "\n" + repeated("1 2 3\n", 200000), 0.0,
                  false}),
    [](const ::testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

// Time stamps held as their decimal step give, stamp by stamp, what storing
// every one gives: where they follow the step, where some do not, and where
// the step is given up or never set.
struct StampCase {
    const char* name;
    // Kept as text because the spelling matters, not just the value: stamps written as "1e-3" are
    // expected to be stored one by one, while plain decimals can be held as a step.
    std::vector<std::string> stamps;
    double fc;
    bool stepped;  // still held as a step once every record is read
};

void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.name;
}

// count stamps i * step (+ jump from jump_at on), printed by format.
std::vector<std::string> stamp_texts(int count, const char* format, double step, int jump_at,
                                     double jump) {
    std::vector<std::string> texts;
    char text[64];
    for (int i = 0; i < count; ++i) {
        // Multiplied afresh for each stamp instead of summed, so rounding errors do not build up
        // along the series.
        double t = static_cast<double>(i) * step;
        if (i >= jump_at) t += jump;
        // The format comes from the caller and has to consume exactly one double. With a step of
        // 0.001 and a jump of 0.0003 from 6000 on, stamp 6000 prints as 6.0003.
        std::snprintf(text, sizeof text, format, t);
        texts.push_back(text);
    }
    return texts;
}

// Takes the list by value and returns the altered copy, so it can wrap a call to stamp_texts
// inside the table. An index past the end throws instead of writing out of bounds.
std::vector<std::string> with(std::vector<std::string> texts, std::size_t at,
                              const std::string& text) {
    texts.at(at) = text;
    return texts;
}

// Far above the largest count used in the table, 20000, so the jump is never reached.
constexpr int kNoJump = 1 << 30;

const StampCase kStampCases[] = {
    {"DecimalSteps", stamp_texts(5000, "%.9g", 0.000125, kNoJump, 0), 0.0, true},
    {"DecimalStepsShifted", stamp_texts(5000, "%.9g", 0.000125, kNoJump, 0), 1500.0, true},
    // "%.16g" of i * 0.000125 in double: one stamp in eleven is a text such
    // as 0.004500000000000001, kept among the odd ones.
    {"CaptureToolStamps", stamp_texts(9000, "%.16g", 0.000125, kNoJump, 0), 0.0, true},
    {"WholeSeconds", stamp_texts(300, "%.0f", 1.0, kNoJump, 0), 0.0, true},
    // 1 is 10 tenths; 1.25 has more digits than the step and is odd.
    {"FewerAndMoreDigits", {"0", "0.5", "1", "1.25", "2", "2.5"}, 0.0, true},
    // Stamps off the step by their digits, below it and above it.
    {"OffTheStep", {"0", "0.5", "1", "1.2", "2", "2.7", "3"}, 0.0, true},
    // A stamp read field by field (its line has two blanks) that follows.
    {"FollowsReadOtherwise", {"0", "0.5", "1", "1.5 ", "2"}, 0.0, true},
    {"StampsAsExponents", {"0", "1e-3", "2e-3", "3e-3"}, 0.0, false},
    {"NegativeStart", {"-1", "-0.5", "0", "0.5"}, 0.0, false},
    {"Falling", {"3", "2", "1", "0"}, 0.0, false},
    {"LongFirstStamp", {"0.0000000000000001", "1", "2", "3"}, 0.0, false},
    {"NegativeZeroLater", {"0", "0.5", "1", "-0.0", "2"}, 0.0, true},
    // An odd third stamp leaves no room below it for its pair: from it on the
    // stamps are stored.
    {"OddThirdStamp", {"0", "0.5", "-0.0", "1.5", "2"}, 0.0, false},
    {"InfinityLater", with(stamp_texts(10, "%.3f", 0.5, kNoJump, 0), 4, "inf"), 0.0, true},
    // A jump makes every later stamp odd: past a quarter, the step is given
    // up and every stamp stored.
    {"JumpGivesUp", stamp_texts(20000, "%.9g", 0.001, 6000, 0.0003), 0.0, false},
    {"JumpGivesUpShifted", stamp_texts(20000, "%.9g", 0.001, 6000, 0.0003), 1500.0, false},
};

class StampSteps : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampSteps, GiveEveryStampAsStored) {
    const StampCase& c = GetParam();
    std::string text;
    for (std::size_t i = 0; i < c.stamps.size(); ++i)
        text += c.stamps[i] + " " + std::to_string(i % 7) + " -0.5\n";
    ScratchDir dir;
    const std::string path = dir.write("in.txt", text);
    const auto n = static_cast<std::int32_t>(c.stamps.size());
    const Records stored = read_records(path, n, 1, c.fc);
    CaptureReading capture = open_capture(path, c.fc);
    ASSERT_EQ(capture.sample_count, n);
    CaptureSamples reading = read_capture(capture);
    ASSERT_FALSE(reading.too_short);
    const SampleSet& set = reading.samples;
    EXPECT_EQ(set.stamps.on, c.stepped);
    std::vector<double> room(static_cast<std::size_t>(n));
    const double* const t = time_stamps_at(set, 0, n, room.data());
    for (std::int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(t[i]), std::bit_cast<std::uint64_t>(stored.t[k]))
            << "stamp " << i << " " << c.stamps[k];
        ASSERT_EQ(std::bit_cast<std::uint32_t>(set.x_re[i]),
                  std::bit_cast<std::uint32_t>(stored.re[k]))
            << "sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(set.x_im[i]),
                  std::bit_cast<std::uint32_t>(stored.im[k]))
            << "sample " << i;
    }
    // Blocks that begin anywhere give the same stamps.
    for (std::int32_t first = 0; first < n; first += 777) {
        const std::int32_t count = std::min(n - first, 1000);
        const double* const block = time_stamps_at(set, first, count, room.data());
        for (std::int32_t k = 0; k < count; ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(block[k]),
                      std::bit_cast<std::uint64_t>(stored.t[static_cast<std::size_t>(first + k)]))
                << "stamp " << first + k;
    }
    release_capture_samples(reading);
}

INSTANTIATE_TEST_SUITE_P(Cases, StampSteps, ::testing::ValuesIn(kStampCases),
                         [](const ::testing::TestParamInfo<StampCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SecondPass, ReturnsTheFilledSet) {
    ScratchDir dir;
    const std::string path = dir.write("in.txt", "1 2 3 4 5\n6 7 8 9 10\n");
    for (const bool ahead : {false, true}) {
        SampleFilePasses passes;
        count_sample_file(path, 0.0, passes, ahead);
        const SampleReading reading = read_sample_file(passes);
        EXPECT_FALSE(reading.too_short);
        EXPECT_EQ(reading.taken_over, ahead);
        const SampleSet& set = reading.samples;
        ASSERT_EQ(set.sample_count, 2);
        ASSERT_EQ(set.channel_count, 2);
        EXPECT_EQ(time_stamp_at(set, 0), 1.0);
        EXPECT_EQ(time_stamp_at(set, 1), 6.0);
        EXPECT_EQ(set.x_re[3], 9.0f);
        EXPECT_EQ(set.x_im[3], 10.0f);
        CaptureSamples held;
        held.samples = set;
        held.mapped = reading.taken_over;
        release_capture_samples(held);
    }
}

using SampleFileDeathTest = ::testing::Test;

// The second pass of counts that a first pass over path would not give.
SampleReading second_pass(const std::string& path, std::int64_t n, std::int64_t m) {
    SampleFilePasses passes;
    passes.sample_count = n;
    passes.channel_count = m;
    passes.name = path;
    return read_sample_file(passes);
}

TEST(SampleFileDeathTest, ArrayFailuresAtLine54) {
    ScratchDir dir;
    const std::string path = dir.write("in.txt", "1 2 3\n");
    EXPECT_EXIT(second_pass(path, 0, 0), ::testing::ExitedWithCode(1),
                "runtime error 1 \\(illegal function call\\) at line 54 ");
    EXPECT_EXIT(second_pass(path, 1, 0), ::testing::ExitedWithCode(1),
                "runtime error 1 \\(illegal function call\\) at line 54 ");
    EXPECT_EXIT(second_pass(path, std::int64_t{1} << 31, 1), ::testing::ExitedWithCode(4),
                "runtime error 4 \\(out of memory\\) at line 54 ");
    EXPECT_EXIT(second_pass(path, 1, std::int64_t{1} << 31), ::testing::ExitedWithCode(4),
                "runtime error 4 \\(out of memory\\) at line 54 ");
}

// The name led to a regular file for the first pass and leads to a device or
// to a FIFO without a writer for the second: refused when it is opened again,
// with or without the records read ahead, and without waiting.
TEST(SampleFileDeathTest, DeviceOrFifoAtSecondOpenFailsAtLine55WithError1) {
    ScratchDir dir;
    const std::string capture = dir.write("cap.txt", "0 1 2\n1 3 4\n2 5 6\n");
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link.txt";
    for (const std::string& second : {std::string("/dev/zero"), fifo}) {
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(second + (ahead ? " after reading ahead" : ""));
            const auto both_passes = [&] {
                ::alarm(10);
                ::unlink(link.c_str());
                if (::symlink(capture.c_str(), link.c_str()) != 0) std::exit(99);
                SampleFilePasses passes;
                count_sample_file(link, 0.0, passes, ahead);
                ::unlink(link.c_str());
                if (::symlink(second.c_str(), link.c_str()) != 0) std::exit(98);
                read_sample_file(passes);
                std::exit(0);
            };
            EXPECT_EXIT(both_passes(), ::testing::ExitedWithCode(1),
                        "runtime error 1 \\(illegal function call\\) at line 55 ");
        }
    }
}

TEST(SampleFileDeathTest, FileGoneBeforeSecondPassFailsAtLine55) {
    ScratchDir dir;
    EXPECT_EXIT(second_pass(dir.path() + "/absent.txt", 1, 1), ::testing::ExitedWithCode(2),
                "runtime error 2 \\(file not found\\) at line 55 ");
}

}  // namespace
}  // namespace optcomb
