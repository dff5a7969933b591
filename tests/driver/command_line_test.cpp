// Splitting the command tail into the input name and the "fc=" option.
#include "driver/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

// The grammar of the command tail rule by rule: the joining of the
// arguments, the trimming, the lower-casing, where the option is found, how
// far its value runs, and what the cut leaves of the name (typed: the same
// cut in the letter case as typed, nullptr where that is the name).
struct GrammarCase {
    const char* label;
    std::vector<std::string> args;
    const char* input_name;
    const char* typed_name;
    double fc;
};

void PrintTo(const GrammarCase& c, std::ostream* os) {
    *os << c.label;
}

class CommandGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(CommandGrammar, GivesNameTypedNameAndFrequency) {
    const GrammarCase& c = GetParam();
    const RunOptions options = split_command_tail(c.args);
    EXPECT_EQ(options.input_name, c.input_name);
    EXPECT_EQ(options.typed_name, c.typed_name != nullptr ? c.typed_name : c.input_name);
    EXPECT_EQ(options.fc, c.fc);
}

// Only an empty name ends the run, with "filename missing" and status 0;
// any other name is returned.
TEST_P(CommandGrammar, EndsTheRunExactlyWhenNoNameIsLeft) {
    const GrammarCase& c = GetParam();
    if (*c.input_name != 0) {
        EXPECT_EQ(parse_command_line(c.args).input_name, c.input_name);
        return;
    }
    char path[] = "/tmp/optcomb_command_XXXXXX";
    const int out = ::mkstemp(path);
    ASSERT_GE(out, 0);
    ::unlink(path);
    EXPECT_EXIT(
        {
            ::dup2(out, 1);
            parse_command_line(c.args);
        },
        ::testing::ExitedWithCode(0), "");
    char text[64] = {};
    const ssize_t n = ::pread(out, text, sizeof text, 0);
    ::close(out);
    EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), "filename missing\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CommandGrammar,
    ::testing::Values(
        // The arguments joined with exactly one blank, empty ones and blanks
        // inside them included.
        GrammarCase{"JoinedWithOneBlank", {"a", "b", "c"}, "a b c", nullptr, 0},
        GrammarCase{"EmptyArgumentKeepsItsBlank", {"a", "", "b"}, "a  b", nullptr, 0},
        GrammarCase{"BlanksInsideArgumentsKept", {"a ", " b"}, "a   b", nullptr, 0},
        GrammarCase{"EmptyFirstArgumentTrimmed", {"", "a"}, "a", nullptr, 0},
        GrammarCase{"EmptyArgumentsAroundOption", {"a", "", "fc=5", "", "b"}, "a   b", nullptr, 5},
        // Only blanks trimmed, at both ends; other white space is part of the name.
        GrammarCase{"BlanksTrimmed", {"   a.txt   "}, "a.txt", nullptr, 0},
        GrammarCase{"TabsKept", {"\ta.txt\t"}, "\ta.txt\t", nullptr, 0},
        GrammarCase{"LineEndsKept", {"\na.txt\r"}, "\na.txt\r", nullptr, 0},
        GrammarCase{"VerticalTabAndFormFeedKept", {"\va.txt\f"}, "\va.txt\f", nullptr, 0},
        GrammarCase{"NoBreakSpaceKept", {"a.txt\xA0"}, "a.txt\xA0", nullptr, 0},
        GrammarCase{"TabAloneIsAName", {"\t"}, "\t", nullptr, 0},
        // Lower-cased before the search: exactly A to Z.
        GrammarCase{"EveryCapital",
                    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                    "abcdefghijklmnopqrstuvwxyz",
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                    0},
        GrammarCase{"NeighboursOfTheLettersKept", {"@[`{~_^"}, "@[`{~_^", nullptr, 0},
        GrammarCase{"BytesAbove127Kept", {"\xC4\xD6.TXT"}, "\xC4\xD6.txt", "\xC4\xD6.TXT", 0},
        GrammarCase{"OptionInMixedCase", {"Fc=5", "A.txt"}, "a.txt", "A.txt", 5},
        GrammarCase{"OptionInOtherMixedCase", {"A.txt", "fC=5"}, "a.txt", "A.txt", 5},
        GrammarCase{"ValueLowerCased", {"d.txt", "FC=2.5E2"}, "d.txt", nullptr, 250},
        // The first "fc=" anywhere, inside a word too; nothing else is the option.
        GrammarCase{"InsideAWord", {"afc=5"}, "a", nullptr, 5},
        GrammarCase{"InsideAWordJoinsWhatFollows", {"xfc=5", "y"}, "xy", nullptr, 5},
        GrammarCase{"InsideTheName", {"a.fc=5.txt"}, "a.", nullptr, 5},
        GrammarCase{"AfterAnF", {"ffc=5"}, "f", nullptr, 5},
        GrammarCase{"AfterFc", {"fcfc=5"}, "fc", nullptr, 5},
        GrammarCase{"SecondKeptInTheName", {"a", "fc=1", "FC=2"}, "a fc=2", "a FC=2", 1},
        GrammarCase{"SecondInsideTheValue", {"b", "fc=5fc=6"}, "b", nullptr, 5},
        GrammarCase{"BlankInsideIsNoOption", {"f c=5"}, "f c=5", nullptr, 0},
        GrammarCase{"BlankBeforeEqualsIsNoOption", {"fc", "=5"}, "fc =5", nullptr, 0},
        GrammarCase{"WithoutEqualsIsNoOption", {"fc5", "a"}, "fc5 a", nullptr, 0},
        GrammarCase{"DoubledEquals", {"fc==5", "a"}, "a", nullptr, 0},
        // The value runs up to the next blank only, and is read by its
        // leading number.
        GrammarCase{"ValueEndsAtABlank", {"a", "fc=1 000"}, "a 000", nullptr, 1},
        GrammarCase{"TabDoesNotEndTheValue", {"a", "fc=5\tb"}, "a", nullptr, 5},
        GrammarCase{"CommaDoesNotEndTheValue", {"a", "fc=5,5"}, "a", nullptr, 5},
        GrammarCase{"EmptyValueBetweenBlanks", {"a", "fc=", "b"}, "a b", nullptr, 0},
        GrammarCase{"ExponentValue", {"a", "fc=-1.5e-1x"}, "a", nullptr, -0.15},
        // The option and the one blank after it cut out, then only trailing
        // blanks trimmed again.
        GrammarCase{"CutLeavesTheBlankBefore", {"a", "fc=5", "b"}, "a b", nullptr, 5},
        GrammarCase{"CutTakesOneBlankAfter", {"a   fc=5   b"}, "a     b", nullptr, 5},
        GrammarCase{"LeadingBlanksAfterCutKept", {"fc=5", " ", "b"}, "  b", nullptr, 5},
        GrammarCase{"TrailingBlanksAfterCutTrimmed", {"a   ", "fc=5"}, "a", nullptr, 5},
        GrammarCase{"TrailingBlanksTrimmedFirst", {" fc=5 b ", " "}, "b", nullptr, 5},
        GrammarCase{"NameBehindBlanksAfterOption", {"FC=1", "   B.TXT"}, "   b.txt", "   B.TXT", 1},
        // No name left: the run ends.
        GrammarCase{"NoArgument", {}, "", nullptr, 0},
        GrammarCase{"EmptyArguments", {"", ""}, "", nullptr, 0},
        GrammarCase{"BlanksOnly", {" ", "  "}, "", nullptr, 0},
        GrammarCase{"OptionAlone", {"fc=1000"}, "", nullptr, 1000},
        GrammarCase{"OptionWithoutValueAlone", {"fc="}, "", nullptr, 0},
        GrammarCase{"OptionBetweenBlanks", {" ", "fc=1", " "}, "", nullptr, 1},
        GrammarCase{"OptionHoldingTheRest", {"fc=5fc=6"}, "", nullptr, 5}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) {
        return std::string(info.param.label);
    });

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
