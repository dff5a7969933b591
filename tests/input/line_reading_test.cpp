// The quick reading of plain lines, in the baseline and the wide instructions,
// against the field-by-field reading: edge forms, generated lines, and files
// whose lines change between short and long.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "input/record_reading.h"
#include "input/sample_file_reader.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::bits_of;
using testing::read_records;
using testing::Records;
using testing::ScratchDir;

// Reads text as n records of m samples both ways, in whole chunks and in
// small ones, with the wide instructions (where the processor has them) and
// with the baseline ones, and compares every bit.
void expect_quick_as_exact(const std::string& text, std::int32_t n, std::int32_t m, double fc,
                           const std::string& what) {
    ScratchDir dir;
    const std::string path = dir.write("lines.txt", text);
    const Records exact = read_records(path, n, m, fc, true);
    for (const bool wide : {true, false}) {
        allow_wide_record_reading(wide);
        for (const std::size_t chunk : {kInputChunkSize, std::size_t{7}, std::size_t{61}}) {
            const Records quick = read_records(path, n, m, fc, false, chunk);
            EXPECT_EQ(quick.begun, exact.begun) << what;
            int reported = 0;
            const auto same = [&](auto a, auto b, const char* kind, std::size_t k) {
                if (bits_of(a) != bits_of(b) && ++reported <= 5)
                    ADD_FAILURE() << what << (wide ? " wide" : " baseline") << " chunk " << chunk
                                  << ": " << kind << "[" << k << "] quick " << a << ", exact " << b;
            };
            for (std::size_t k = 0; k < exact.t.size(); ++k) same(quick.t[k], exact.t[k], "t", k);
            for (std::size_t k = 0; k < exact.re.size(); ++k)
                same(quick.re[k], exact.re[k], "re", k);
            for (std::size_t k = 0; k < exact.im.size(); ++k)
                same(quick.im[k], exact.im[k], "im", k);
        }
    }
    allow_wide_record_reading(true);
}

struct LineCase {
    const char* name;
    const char* line;  // one line, read twice as two records of m samples
    std::int32_t m;
};

class ShortPlainLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ShortPlainLine, ReadsAsTheFieldsOneByOne) {
    const LineCase& c = GetParam();
    const std::string line = c.line;
    expect_quick_as_exact(line + line + "1 2 3 4 5 6 7\n", 3, c.m, 0.0, c.name);
    expect_quick_as_exact(line + line + "1 2 3 4 5 6 7\n", 3, c.m, 1000.0, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ShortPlainLine,
    ::testing::Values(
        LineCase{"Capture", "124.999875 1.125672 -0.5169741 0.3120201 -0.3603479\n", 2},
        LineCase{"SignsAndZeros", "-0 -0.0 0. -0. .0 -.0 0\n", 3},
        LineCase{"PointAtEitherEnd", "5. .5 -5. -.5 5 -5 .123456789\n", 3},
        LineCase{"FifteenCharacters", "123456789012345 -1234567890.123 12345678901234.\n", 1},
        LineCase{"SixteenCharacterSample", "1 -12345678901.123 1234567890123456\n", 1},
        LineCase{"SixteenDigitTimeStamp", "625.0002500000001 1 2\n", 1},
        LineCase{"TwentyDigitTimeStamp", "12345678901.123456789 1 2\n", 1},
        LineCase{"IntegerTimeStamp", "1234567890123456789 -1 1\n", 1},
        LineCase{"TwoPointsInOneField", "1 2.3.4 5\n", 1},
        LineCase{"TwoPointsInTheStamp", "1..2 3 4\n", 1}, LineCase{"PointsOnly", "1 . 2\n", 1},
        LineCase{"MinusOnly", "1 - 2\n", 1}, LineCase{"MinusAndPoint", "1 2 -.\n", 1},
        LineCase{"MinusInside", "1 2-3 4\n", 1}, LineCase{"MinusAtTheEnd", "1 2 3-\n", 1},
        LineCase{"TwoMinus", "1 --2 3\n", 1}, LineCase{"LeadingBlank", " 1 2 3\n", 1},
        LineCase{"TrailingBlank", "1 2 3 \n", 1}, LineCase{"TwoBlanks", "1  2 3\n", 1},
        LineCase{"TabSeparator", "1\t2 3\n", 1}, LineCase{"CrLf", "1 2 3\r\n", 1},
        LineCase{"Exponent", "1 2e3 3\n", 1}, LineCase{"PlusSign", "1 +2 3\n", 1},
        // Texts of plain bytes that are no plain numbers: words, a number with
        // a word behind it, bytes above 127, an exponent letter "d".
        LineCase{"Words", "1 12abc abc\n", 1}, LineCase{"WordsOfFloatMarks", "e E.e .\n", 1},
        LineCase{"HighBytes", "1 2\xe9 \xff\x33\n", 1},
        LineCase{"ExponentLetterD", "1 2d3 3D-1\n", 1},
        LineCase{"QuoteAndAmpersand", "1 \"2.5\" &H1F\n", 1}, LineCase{"TooFewFields", "1 2\n", 1},
        LineCase{"TooManyFields", "1 2 3 4\n", 1}, LineCase{"EmptyLine", "\n", 1},
        LineCase{"SixtyThreeCharacters",
                 "1.2345678 -1.234567 1.2345678 -1.234567 1.2345678 -0.12345678\n", 2},
        LineCase{"SixtyFourCharacters",
                 "1.2345678 -1.234567 1.2345678 -1.234567 1.2345678 -0.123456789\n", 2},
        LineCase{"SixtyFiveCharacters",
                 "1.2345678 -1.234567 1.2345678 -1.234567 1.2345678 -0.1234567891\n", 2},
        LineCase{"ManySamples", "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4\n",
                 15},
        LineCase{"FieldAcrossSixtyFour",
                 "1.2345678 -1.2345678 1.2345678 -1.2345678 1.2345678 -1.2345678 1.234567 "
                 "-1.2345678 1.2345678\n",
                 4},
        LineCase{"BlankAtSixtyThree",
                 "1.2345678 -1.2345678 1.2345678 -1.2345678 1.2345678 -1.23456789 1.234 -1.234567 "
                 "1.2345678\n",
                 4},
        LineCase{"TwoBlanksAcrossSixtyFour",
                 "1.2345678 -1.2345678 1.2345678 -1.2345678 1.2345678 -1.23456789  1.234 -1.234567 "
                 "1.2345678\n",
                 4},
        LineCase{"MinusAfterSixtyFour",
                 "1.2345678 -1.2345678 1.2345678 -1.2345678 1.2345678 -1.23456789 1.2-34 -1.234567 "
                 "1.2345678\n",
                 4},
        LineCase{"TooManyFieldsOfALongLine",
                 "1.2345678 -1.2345678 1.2345678 -1.2345678 1.2345678 -1.23456789 1.234 -1.234567 "
                 "1.2345678 3\n",
                 4},
        LineCase{
            "TooFewFieldsOfALongLine",
            "1.2345678 -1.2345678 1.2345678 -1.2345678 1.2345678 -1.23456789 1.234 -1.234567\n", 4},
        LineCase{"NearMidpoints", "0 16777217 -16777217.0 8388608.5 -0.100000001490116\n", 2}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Generated lines of the characters the quick reading takes, with the faults
// its checks must find.
class PlainText : public testing::RandomDraws {
   public:
    using RandomDraws::RandomDraws;

    // A field of digits with a minus and a point now and then, 1 to 17
    // characters; one in ten is damaged by a sign or point out of place.
    std::string field() {
        std::string s;
        if (chance(40)) s += '-';
        const int digits = uniform(chance(5) ? 0 : 1, chance(90) ? 9 : 16);
        const int point = chance(80) ? uniform(0, digits) : -1;
        for (int k = 0; k < digits; ++k) {
            if (k == point) s += '.';
            s += static_cast<char>('0' + uniform(0, 9));
        }
        if (point == digits) s += '.';
        if (chance(10)) {
            const char odd[] = {'-', '.', '.', '-'};
            s.insert(static_cast<std::size_t>(uniform(0, static_cast<int>(s.size()))), 1,
                     odd[uniform(0, 3)]);
        }
        return s;
    }

    std::string line(int m) {
        std::string s = field();
        int fields = 2 * m;
        if (chance(3)) fields += chance(50) ? 1 : -1;
        for (int k = 0; k < fields; ++k) s += (chance(98) ? " " : "  ") + field();
        if (chance(2)) s += " ";
        if (chance(2)) s = " " + s;
        return s + "\n";
    }
};

// Lines of up to four samples are mostly short; longer ones are read 64
// characters at a time, with fields and double blanks across those steps.
TEST(PlainLines, GeneratedLinesReadAsTheFieldsOneByOne) {
    PlainText make(20261222);
    for (int round = 0; round < 60; ++round) {
        const int m = round % 2 == 0 ? make.uniform(1, 4) : make.uniform(5, 70);
        const std::int32_t n = 300;
        std::string text;
        for (std::int32_t i = 0; i < n; ++i) text += make.line(m);
        expect_quick_as_exact(text, n, m, round % 2 == 0 ? 0.0 : 1000.0,
                              "round " + std::to_string(round));
    }
}

// Lines of one-digit fields up to the longest line read as one record: as
// many fields as it can hold, with the right count of samples and with too
// few.
TEST(PlainLines, LinesOfTheMostFields) {
    for (const int fields : {509, 511, 512}) {
        std::string line = "7";
        for (int k = 1; k < fields; ++k) line += k % 3 == 0 ? " 5" : " 3";
        line += "\n";
        for (const std::int32_t m : {254, 255}) {
            expect_quick_as_exact(line + line + line, 3, m, 0.0,
                                  std::to_string(fields) + " fields, m " + std::to_string(m));
        }
    }
}

// Runs of long lines (more than are read before short ones are tried again)
// between runs of short ones, and single lines of the other length.
TEST(PlainLines, FilesChangingBetweenShortAndLongLines) {
    const std::string short_line = "0.5 1 -2 3 -4 5 -6 7 -8.25\n";
    const std::string long_line =
        "0.5 1.2345678 -2.3456789 3.4567891 -4.5678912 5.6789123 -6.7891234 7.8912345 -8.9123456\n";
    std::string text;
    std::int32_t n = 0;
    const auto add = [&](const std::string& line, int count) {
        for (int k = 0; k < count; ++k) text += line;
        n += count;
    };
    add(long_line, 5000);
    add(short_line, 3);
    add(long_line, 1);
    add(short_line, 10);
    add(long_line, 4096);
    add(short_line, 1);
    add(long_line, 2);
    // Every line holds nine fields: one record of four samples, or three of
    // one sample that are not lines of their own.
    expect_quick_as_exact(text, n, 4, 0.0, "four samples");
    expect_quick_as_exact(text, n, 4, 1000.0, "four samples turned");
    expect_quick_as_exact(text, 3 * n, 1, 0.0, "one sample");
}

}  // namespace
}  // namespace optcomb
