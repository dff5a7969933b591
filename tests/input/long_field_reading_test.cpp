// The quick reading of long plain fields (16 to 32 characters, up to 19
// digits and one point) against strtod: the forms it takes, the ones it must
// leave to the full conversion, and exact midpoints between two doubles.
#include "input/long_field_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bit_patterns.h"
#include "input/input_fixture.h"

namespace optcomb {
namespace {

#if defined(OPTCOMB_PLAIN_FIELDS)

using testing::bits_of;

// The text in the middle of a buffer with room on both sides, as the file's
// buffer has; blanks around it, as between fields.
bool read_long(const std::string& text, double& value) {
    char room[160];
    std::memset(room, ' ', sizeof room);
    std::memcpy(room + 64, text.data(), text.size());
    return detail::long_plain_field_double(room + 64, static_cast<unsigned>(text.size()), value);
}

double library_value(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

struct LongCase {
    const char* text;
    bool taken;  // read by the quick path (else left to the full conversion)
};

class LongPlainField : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongPlainField, TakenFormsGiveTheLibraryValue) {
    const LongCase& c = GetParam();
    double value = 12345.0;
    const bool taken = read_long(c.text, value);
    EXPECT_EQ(taken, c.taken) << c.text;
    if (taken) {
        EXPECT_EQ(bits_of(value), bits_of(library_value(c.text))) << c.text << ": " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongPlainField,
    ::testing::Values(
        LongCase{"625.0002500000001", true},  // w below 2^53: one division
        LongCase{"999.9997500000001", true},  // w above 2^53: the 64-bit quotient
        LongCase{"-999.9997500000001", true}, LongCase{"0.6255000000000001", true},
        LongCase{"1234567890123456.", true},       // 16 digits, none after the point
        LongCase{".1234567890123456", true},       // none before it
        LongCase{"123.4567890123456789", true},    // 19 digits
        LongCase{"-0.000000000000000", true},      // -0
        LongCase{"0000000000000000.5", true},      // leading zeros count as digits
        LongCase{"9007199254740993.", false},      // 2^53 + 1: exactly between two doubles
        LongCase{"1125899906842624.125", false},   // 2^50 + 1/8: exactly between two doubles
        LongCase{"9007199254740993.0", false},     // the same with a point
        LongCase{"9007199254740993.1", true},      // just above that midpoint
        LongCase{"9007199254740992.9", true},      // just below it
        LongCase{"1234.5678901234567890", false},  // 20 digits
        LongCase{"12345678901234567.5", false},    // 17 digits before the point
        LongCase{"0.12345678901234567", false},    // 17 digits after it
        LongCase{"123456789012345678", false},     // no point: an integer field
        LongCase{"1.234567890123456e5", false},    // exponent
        LongCase{"+625.0002500000001", false},     // plus sign
        LongCase{"625.000250000.0001", false},     // two points
        LongCase{"625.00025000000-01", false},     // minus inside
        LongCase{"1.5", false},                    // short: the plain reading's
        LongCase{"123456789012.34567890123456789012", false}),  // 33 characters
    [](const ::testing::TestParamInfo<LongCase>& info) {
        return testing::name_of(info.param.text) + (info.param.taken ? "_taken" : "_left");
    });

// Random texts of the accepted shape, and time stamps as long captures write
// them: whenever the quick path takes a text, it gives strtod's value.
TEST(LongPlainFieldRandom, MatchesTheLibraryAndTakesNearlyEveryText) {
    std::mt19937_64 rng(2026);
    int tried = 0;
    int taken = 0;
    for (int k = 0; k < 400000; ++k) {
        std::string text;
        if (k % 2 == 0) {
            char printed[40];
            std::snprintf(printed, sizeof printed, "%.16g",
                          static_cast<double>(rng() % 100000000) * 0.000125);
            text = printed;
            if (text.size() < 16) continue;
        } else {
            const int digits = 16 + static_cast<int>(rng() % 4);
            const int point = static_cast<int>(rng() % (digits + 1));
            if (rng() % 3 == 0) text.push_back('-');
            for (int d = 0; d < digits; ++d) {
                if (d == point) text += '.';
                text += static_cast<char>('0' + rng() % 10);
            }
            if (point == digits) text += '.';
            if (digits - point > 16 || point > 16) continue;  // outside the quick form
        }
        ++tried;
        double value;
        if (!read_long(text, value)) continue;
        ++taken;
        ASSERT_EQ(bits_of(value), bits_of(library_value(text))) << text;
    }
    // Only exact midpoints are left (such as odd integers of 16 digits above
    // 2^53), and random texts are seldom one.
    EXPECT_GT(tried, 150000);
    EXPECT_GT(taken, tried / 100 * 99);
}

// Texts just around the midpoints between neighbouring doubles of 16 to 19
// digits: the double roundings must never differ from the one rounding.
TEST(LongPlainFieldRandom, MatchesTheLibraryNearMidpoints) {
    std::mt19937_64 rng(99);
    for (int k = 0; k < 200000; ++k) {
        const int exponent = 40 + static_cast<int>(rng() % 22);
        const double d = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, exponent);
        const double up = std::nextafter(d, INFINITY);
        // 19 significant digits of the midpoint, then a nudge of the last one.
        char printed[48];
        std::snprintf(printed, sizeof printed, "%.19Lg", (static_cast<long double>(d) + up) / 2);
        std::string text = printed;
        if (text.find('e') != std::string::npos) continue;
        if (text.find('.') == std::string::npos) text += '.';
        char& last = text.back() == '.' ? text[text.size() - 2] : text.back();
        const int nudge = static_cast<int>(rng() % 3) - 1;
        if ((nudge < 0 && last == '0') || (nudge > 0 && last == '9')) continue;
        last = static_cast<char>(last + nudge);
        double value;
        if (read_long(text, value)) {
            ASSERT_EQ(bits_of(value), bits_of(library_value(text))) << text;
        }
    }
}

#endif

}  // namespace
}  // namespace optcomb
