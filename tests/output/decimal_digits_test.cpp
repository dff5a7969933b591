// Rounding to P significant digits by integer arithmetic: the digits it gives,
// the halfway points it refuses, and that ordinary values never need the library.
#include "output/decimal_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace optcomb::digits {
namespace {

struct DigitsCase {
    const char* name;
    double value;
    int precision;  // 7 or 16
    std::uint64_t digits;
    int exp10;
};

// Seven digits are those of a single: every value with precision 7 is one.
bool round_at(double v, int precision, Decimal& out) {
    return precision == 7 ? round_single_to_7_digits(static_cast<float>(v), out)
                          : round_to_digits<16>(v, out);
}

class RoundToDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(RoundToDigits, GivesTheDigitsAndTheExponentOfTheFirstDigit) {
    const DigitsCase& c = GetParam();
    Decimal d{};
    ASSERT_TRUE(round_at(c.value, c.precision, d));
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.exp10, c.exp10);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoundToDigits,
    ::testing::Values(
        DigitsCase{"one", 1.0, 7, 1000000, 0},
        DigitsCase{"one_double", 1.0, 16, 1000000000000000, 0},
        DigitsCase{"tenth_single", static_cast<double>(0.1f), 7, 1000000, -1},
        DigitsCase{"tenth_double", 0.1, 16, 1000000000000000, -1},
        DigitsCase{"third", 1.0 / 3.0, 16, 3333333333333333, -1},
        DigitsCase{"up_across_ten", 9.9999996, 7, 1000000, 1},
        DigitsCase{"single_below_tiny_power", static_cast<double>(0.0001f), 7, 1000000, -4},
        DigitsCase{"eight_digits", 12345678.0, 7, 1234568, 7},
        DigitsCase{"largest", 1.7976931348623157e308, 16, 1797693134862316, 308},
        DigitsCase{"smallest_subnormal", 4.9406564584124654e-324, 16, 4940656458412465, -324},
        DigitsCase{"smallest_single", static_cast<double>(1e-45f), 7, 1401298, -45},
        DigitsCase{"largest_single", static_cast<double>(3.4028235e38f), 7, 3402823, 38},
        DigitsCase{"largest_subnormal_single", static_cast<double>(1.1754942e-38f), 7, 1175494,
                   -38},
        DigitsCase{"seven_nines", 9999999.0, 7, 9999999, 6},
        DigitsCase{"ten_million", 10000000.0, 7, 1000000, 7}),
    [](const ::testing::TestParamInfo<DigitsCase>& info) { return std::string(info.param.name); });

struct TieCase {
    const char* name;
    double value;
    int precision;
};

class HalfwayPoint : public ::testing::TestWithParam<TieCase> {};

TEST_P(HalfwayPoint, IsLeftToTheLibrary) {
    Decimal d{};
    EXPECT_FALSE(round_at(GetParam().value, GetParam().precision, d));
}

INSTANTIATE_TEST_SUITE_P(Table, HalfwayPoint,
                         ::testing::Values(TieCase{"integer_single", 12345675.0, 7},
                                           TieCase{"half_single", 1234567.5, 7},
                                           TieCase{"quarter_single", 123456.25, 7},
                                           TieCase{"half_double", 1234567890123456.5, 16},
                                           TieCase{"power_of_two", 0.00048828125, 7},  // 2^-11
                                           TieCase{"quarter_double", 123456789012345.25, 16}),
                         [](const ::testing::TestParamInfo<TieCase>& info) {
                             return std::string(info.param.name);
                         });

// The library's digits of v rounded to P digits ("%.*e").
Decimal library_digits(double v, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, v);
    std::string digits;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    return Decimal{std::strtoull(digits.c_str(), nullptr, 10), std::atoi(p + 1)};
}

// Whether v lies exactly halfway between two P-digit decimals: its exact
// expansion continues after the P-th digit with a 5 and nothing else.
bool is_halfway(double v, int precision) {
    char text[1200];
    std::snprintf(text, sizeof text, "%.1100e", v);
    const std::string s(text);
    const std::string tail =
        s.substr(1 + precision, s.find('e') - 1 - precision);  // after "d." and P-1 digits
    return tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos;
}

// Samples and time stamps take the fast path unless they are exact halfway
// points (a float such as 2.0546875 is one), and then agree with the library.
TEST(RoundToDigits, OrdinaryValuesFallBackOnlyAtHalfwayPoints) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> log_magnitude(-3.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        const double sample =
            static_cast<double>(static_cast<float>(std::pow(10.0, log_magnitude(rng))));
        const double stamp = (i + 1) * 0.000125;
        Decimal d{};
        if (round_single_to_7_digits(static_cast<float>(sample), d)) {
            const Decimal lib = library_digits(sample, 7);
            ASSERT_EQ(d.digits, lib.digits) << sample;
            ASSERT_EQ(d.exp10, lib.exp10) << sample;
        } else {
            ASSERT_TRUE(is_halfway(sample, 7)) << sample;
        }
        if (round_to_digits<16>(stamp, d)) {
            const Decimal lib = library_digits(stamp, 16);
            ASSERT_EQ(d.digits, lib.digits) << stamp;
            ASSERT_EQ(d.exp10, lib.exp10) << stamp;
        } else {
            ASSERT_TRUE(is_halfway(stamp, 16)) << stamp;
        }
    }
}

// The scales of singles are the doubles nearest to their powers of ten (as
// the library reads "1e<k>"), for every exponent field, and the singles from
// the eight-digit threshold on are those of 10^(exp10 + 1) or more (within
// a hair, compared in extended precision).
TEST(SingleScales, AreTheNearestDoublesOfTheirPowers) {
    const auto nearest = [](int k) {
        return std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    };
    for (std::size_t at = 0; at < single_scale_table.size(); ++at) {
        const SingleScale& s = single_scale_table[at];
        const int k = 6 - s.exp10;
        EXPECT_EQ(s.power[0], nearest(k)) << at;
        EXPECT_EQ(s.power[1], nearest(k - 1)) << at;
        const long double power = std::strtold(("1e" + std::to_string(k)).c_str(), nullptr);
        const long double from =
            static_cast<long double>(std::bit_cast<float>(s.eight_digits)) * power;
        const long double before =
            static_cast<long double>(std::bit_cast<float>(s.eight_digits - 1)) * power;
        EXPECT_GE(from, 1e7L * (1 - 1e-15L)) << at;
        EXPECT_LT(before, 1e7L * (1 + 1e-15L)) << at;
        // The binary exponent of the field lies in the decade of exp10.
        const double low = std::ldexp(1.0, static_cast<int>(at) + kSingleFieldMin - 1023);
        EXPECT_GE(low * s.power[0], 1e6) << at;
        EXPECT_LT(low * s.power[0], 1e7) << at;
    }
}

}  // namespace
}  // namespace optcomb::digits
