// The text of numbers: the worked examples of single, double and integer texts.
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace optcomb {
namespace {

// The string is built from the buffer and the length that format_single returns, so a terminating
// null is not relied on. The other two helpers work the same way.
std::string text_7_digits(float v) {
    char out[kNumberTextMax];
    return std::string(out, format_single(v, out));
}
std::string double_text(double v) {
    char out[kNumberTextMax];
    return std::string(out, format_double(v, out));
}
std::string int_text(std::int64_t v) {
    char out[kNumberTextMax];
    return std::string(out, format_int(v, out));
}

struct Example {
    const char* name;
    double value;
    // A null skips only the single comparison; the double text of the same value is still checked,
    // as for 1e100.
    const char* as_single;  // nullptr: not applicable
    const char* as_double;
};

class WorkedExample : public ::testing::TestWithParam<Example> {};

TEST_P(WorkedExample, GivesTheExpectedTexts) {
    const Example& e = GetParam();
    // Comparing a std::string with a null const char* is undefined, so the null must be caught
    // before the comparison.
    if (e.as_single != nullptr) {
        // The cast rounds to a float first. 12345678 survives it exactly, being below 2^24, so its
        // text 1.234568e+07 shows the rounding to seven digits alone.
        EXPECT_EQ(text_7_digits(static_cast<float>(e.value)), e.as_single);
    }
    // Doubles carry sixteen significant digits. The sum 0.1 + 0.2 is about 0.30000000000000004,
    // which rounds to 0.3000000000000000 and, with trailing zeros dropped, gives 0.3.
    EXPECT_EQ(double_text(e.value), e.as_double);
}

// The rows sit on both sides of the switch to exponent form: 9999999 against 10000000 for singles,
// 1e15 against 1e16 for doubles, 0.0001 against 0.00001 for both. The names given by the lambda
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExample,
    ::testing::Values(
        Example{"zero", 0.0, " 0", " 0"}, Example{"negative_zero", -0.0, "-0", "-0"},
        Example{"one", 1.0, " 1", " 1"}, Example{"minus_one", -1.0, "-1", "-1"},
        Example{"half", 0.5, " 0.5", " 0.5"}, Example{"minus_quarter", -0.25, "-0.25", "-0.25"},
        Example{"tenth", 0.1, " 0.1", " 0.1"},
        Example{"third", 1.0 / 3.0, " 0.3333333", " 0.3333333333333333"},
        Example{"two_thirds", 2.0 / 3.0, " 0.6666667", " 0.6666666666666666"},
        Example{"pi", 3.14159265358979, " 3.141593", " 3.14159265358979"},
        Example{"hundred", 100.0, " 100", " 100"},
        Example{"seven_nines", 9999999.0, " 9999999", " 9999999"},
        Example{"ten_million", 10000000.0, " 1e+07", " 10000000"},
        Example{"eight_digits", 12345678.0, " 1.234568e+07", " 12345678"},
        Example{"e15", 1e15, " 1e+15", " 1000000000000000"},
        Example{"e16", 1e16, " 1e+16", " 1e+16"},
        Example{"e_minus_4", 0.0001, " 0.0001", " 0.0001"},
        Example{"e_minus_5", 0.00001, " 1e-05", " 1e-05"},
        Example{"negative_small", -2.5e-10, "-2.5e-10", "-2.5e-10"},
        Example{"sum_point_three", 0.1 + 0.2, nullptr, " 0.3"},
        Example{"infinity", std::numeric_limits<double>::infinity(), " inf", " inf"},
        Example{"minus_infinity", -std::numeric_limits<double>::infinity(), "-inf", "-inf"},
        Example{"nan", std::numeric_limits<double>::quiet_NaN(), " nan", " nan"},
        Example{"minus_nan", -std::numeric_limits<double>::quiet_NaN(), "-nan", "-nan"},
        Example{"e100", 1e100, nullptr, " 1e+100"},
        Example{"largest_double", std::numeric_limits<double>::max(), " inf",
                " 1.797693134862316e+308"}),
    [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

struct IntExample {
    const char* name;
    std::int64_t value;
    const char* text;
};

class IntText : public ::testing::TestWithParam<IntExample> {};

TEST_P(IntText, HasABlankOrMinusThenTheDigits) {
    EXPECT_EQ(int_text(GetParam().value), GetParam().text);
}

// The magnitude of int64_min is one more than int64_max, so negating it as a signed value would
// overflow. Both extremes take 20 characters: 19 digits plus the blank or minus.
INSTANTIATE_TEST_SUITE_P(
    Table, IntText,
    ::testing::Values(
        IntExample{"zero", 0, " 0"}, IntExample{"count", 4000, " 4000"},
        IntExample{"minus_three", -3, "-3"}, IntExample{"nine", 9, " 9"},
        IntExample{"ten", 10, " 10"}, IntExample{"int32_max", 2147483647, " 2147483647"},
        IntExample{"int32_min", -2147483648LL, "-2147483648"},
        IntExample{"int64_max", std::numeric_limits<std::int64_t>::max(), " 9223372036854775807"},
        IntExample{"int64_min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"}),
    [](const ::testing::TestParamInfo<IntExample>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace optcomb
