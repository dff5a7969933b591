// Splitting the command tail into the input name and the "fc=" option.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace optcomb {
namespace {

// Feeds argument lists to split_command_tail and compares the input name and frequency it returns
// with a table of expected values. Each row runs as its own test through one parameterised body,
// and its label becomes the test's name. Two tests stand outside the table: one checks typed_name,
// which the rows do not hold, the other a NaN frequency.
struct TailCase {
    const char* label;
    std::vector<std::string> args;
    const char* input_name;
    double fc;
};

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, GivesNameAndFrequency) {
    const TailCase& c = GetParam();
    const RunOptions options = split_command_tail(c.args);
    EXPECT_EQ(options.input_name, c.input_name);
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(c.fc)) {
        EXPECT_TRUE(std::isnan(options.fc));
    } else {
        EXPECT_EQ(options.fc, c.fc);
        // -0.0 == 0.0 holds, so the sign is compared apart: "fc=-0" must give -0.0, an empty value
        // +0.0.
        EXPECT_EQ(std::signbit(options.fc), std::signbit(c.fc));
    }
}

const double inf = std::numeric_limits<double>::infinity();

// The option is cut even out of a word: "xfc=5" leaves "x". A second option stays in the name. A
// value counts up to where its number ends, so "12.5khz" gives 12.5 and "0x10" gives 0. In the
// last row the escape \x84 ends at "r", which is no hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTail,
    ::testing::Values(
        TailCase{"NameThenOption", {"data.txt", "fc=1000"}, "data.txt", 1000},
        TailCase{"OptionThenName", {"fc=1000", "data.txt"}, "data.txt", 1000},
        TailCase{"LowerCasedBeforeSearch", {"FC=1E3", "Data.TXT"}, "data.txt", 1000},
        TailCase{"PiecesKeepTheirBlank", {"a.txt", "fc=5", "b"}, "a.txt b", 5},
        TailCase{"OptionInsideWord", {"xfc=5"}, "x", 5},
        TailCase{"OnlyFirstOptionTaken", {"fc=1", "fc=2", "data.txt"}, "fc=2 data.txt", 1},
        TailCase{"EmptyValue", {"data.txt", "fc="}, "data.txt", 0},
        TailCase{"WordValue", {"data.txt", "fc=abc"}, "data.txt", 0},
        TailCase{"LeadingNumberOfValue", {"data.txt", "fc=12.5khz"}, "data.txt", 12.5},
        TailCase{"NegativeValue", {"data.txt", "fc=-50"}, "data.txt", -50},
        TailCase{"ZeroValue", {"data.txt", "fc=0"}, "data.txt", 0},
        TailCase{"InfiniteValue", {"data.txt", "fc=inf"}, "data.txt", inf},
        TailCase{"DExponentValue", {"d.txt", "fc=1d3"}, "d.txt", 1000},
        TailCase{"RadixValue", {"d.txt", "fc=&h10"}, "d.txt", 16},
        TailCase{"HexPrefixValueIsZero", {"d.txt", "fc=0x10"}, "d.txt", 0},
        TailCase{"NegativeZeroValue", {"d.txt", "fc=-0"}, "d.txt", -0.0},
        TailCase{"QuotedNameWithBlank", {"my data.txt"}, "my data.txt", 0},
        TailCase{"BlanksAfterCutOptionKept", {"fc=5", "  x"}, "  x", 5},
        TailCase{"TrimmedBothEnds", {"  ", "d.txt", " "}, "d.txt", 0},
        TailCase{"NoArguments", {}, "", 0}, TailCase{"OnlyBlanks", {"   "}, "", 0},
        TailCase{"OnlyOption", {"fc=1000"}, "", 1000}, TailCase{"OnlyEmptyOption", {"fc="}, "", 0},
        TailCase{"TabIsNotABlank", {"a\tb.TXT"}, "a\tb.txt", 0},
        TailCase{"HighBytesKept", {"\xC3\x84rger.TXT"}, "\xC3\x84rger.txt", 0}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.label); });

TEST(CommandTail, TypedNameKeepsLetterCaseOfTheSameCut) {
    const RunOptions options = split_command_tail({"Sub/Data.TXT", "FC=5", "X"});
    EXPECT_EQ(options.input_name, "sub/data.txt x");
    EXPECT_EQ(options.typed_name, "Sub/Data.TXT X");
}

// Unlike the word "abc", which gives 0, "nan" must come through as a value.
TEST(CommandTail, NanValueStaysNan) {
    const RunOptions options = split_command_tail({"d.txt", "fc=nan"});
    EXPECT_TRUE(std::isnan(options.fc));
}

}  // namespace
}  // namespace optcomb
