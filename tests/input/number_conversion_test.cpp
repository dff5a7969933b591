// The floating, integer and number-prefix conversions and the field conversion
// rules, case by case: every result compared by its bit pattern.
#include "input/number_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "bit_patterns.h"
#include "input/field_conversion.h"

namespace optcomb {
namespace {

using testing::bits_of;
using testing::double_from_bits;

// Test names from labels: letters and digits only.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores in a parameter name and stops on an
    // empty or repeated one, so labels within one table must still differ after this filter. A
    // label must end in a zero byte, since the loop runs until it meets one. The cast to unsigned
    // char is needed because std::isalnum is undefined for negative values other than EOF.
    std::string name;
    for (const char* p = info.param.label; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// This is 2^-1074, bit pattern 1. The border to zero lies at half of it, 2^-1075: a text exactly
// there is a tie and goes to zero, whose last bit is even, while any nonzero digit further on
// lifts the result to this value.
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
// This is 2^1024 - 2^971. Texts above it still round back to it until the midpoint 2^1024 - 2^970;
// from that midpoint on the result is infinity.
constexpr double kMax = std::numeric_limits<double>::max();
// Both NaNs are quiet with an empty payload and differ only in the sign bit. They are built from
// bits because the tests compare patterns, so sign and payload have to be fixed exactly.
const double kNaN = double_from_bits(0x7ff8000000000000ULL);
const double kNegNaN = double_from_bits(0xfff8000000000000ULL);

// ---------------------------------------------------------------- floating

struct FloatCase {
    // Becomes the test name through case_name, so it has to be unique within its table.
    const char* label;
    // Rows with a zero byte use the sv literal, which carries its full length. A plain literal
    // would be measured up to the first zero byte, and the characters behind it would never reach
    // the conversion. Those literals are also split after \0, because a following octal digit
    // would otherwise join the escape.
    std::string_view text;  // may hold zero bytes
    // The sign of a zero counts here: "-0" and "-1e-400" expect -0.0, while "-" and "-.", which
    // hold no digits, expect 0.0.
    double expected;
};

// Only the TEST_P below uses this fixture. The plain TEST of the same suite name further down runs
// without a parameter, and the two do not collide because the table's tests are listed under
// "Table/FloatConversion".
class FloatConversion : public ::testing::TestWithParam<FloatCase> {};

// The conversion takes the longest start of the text that forms a number and ignores the rest, so
// an incomplete exponent is given back: "1e+" yields 1.0 and "7E-x" yields 7.0. A text without a
// number yields zero instead of an error.
TEST_P(FloatConversion, GivesCorrectlyRoundedPrefix) {
    const FloatCase& c = GetParam();
    const double got = scan_float_prefix(c.text.data(), c.text.size());
    // Comparing with == would accept -0.0 for 0.0 and would fail for every NaN, even the right
    // one. The bit patterns settle both.
    EXPECT_EQ(bits_of(got), bits_of(c.expected)) << "text \"" << c.text << "\" gave " << got;
}

using namespace std::string_view_literals;

// The tie rows sit where doubles are 2 apart: 9007199254740993 is 2^53 + 1, halfway between 2^53
// and 2^53 + 2, and goes down to the even significand, while ...995 goes up to ...996. One nonzero
// digit far behind the point breaks the tie, so digits past the nineteenth must still count. The
// hexadecimal pair does the same at 1 + 2^-53. The rows around 1e22 stand on both sides of the
// last power of ten that a double holds exactly. "-0xg" gives -0.0 because the "0" before the x is
// still read as a number.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatConversion,
    ::testing::Values(
        FloatCase{"SecondPointEnds", "1.5.3", 1.5}, FloatCase{"ExponentWithoutDigits", "1e", 1.0},
        FloatCase{"ExponentSignWithoutDigits", "1e+", 1.0},
        FloatCase{"NegativeExponentSignOnly", "7E-x", 7.0}, FloatCase{"DoubleRange", "1e40", 1e40},
        FloatCase{"Overflow", "1e400", kInf}, FloatCase{"NegativeOverflow", "-1e400", -kInf},
        FloatCase{"HugeExponent", "1e99999999999999999999999", kInf},
        FloatCase{"Underflow", "1e-400", 0.0}, FloatCase{"NegativeUnderflow", "-1e-400", -0.0},
        FloatCase{"TinyExponent", "5e-99999999999999999999999", 0.0},
        FloatCase{"ZeroWithHugeExponent", "0e99999", 0.0},
        FloatCase{"SmallestSubnormal", "4.9406564584124654e-324", kDenormMin},
        FloatCase{
            "HalfSmallestSubnormalRoundsToEven",
            "2."
            "47032822920623272088284396434110686182529901307162382212792841250337753635104375932649"
            "91818081799618989828234772285886546332835517796989819938739800539093906315035659515570"
            "22639229085839244910518443593180284993653615250031937045767824921936562366986365848075"
            "70015857692699037063119282795585513329278343384093519780155312465972635795746227664652"
            "72827220056374006485499977096599470454020828166226237857393450736339007967761930577506"
            "74017632467360096895134053553745851666113422376667860416215968046191446729184030053005"
            "75308490487653917113865916462395249126236538818796362393732804238910186723484976682350"
            "89863388587925628302755995657524455507255189313690836254779186948667994968324049705821"
            "028513185451396213837722826145437693412532098591327667236328125e-324",
            0.0},
        FloatCase{"JustAboveHalfSmallestSubnormal",
                  "2."
                  "47032822920623272088284396434110686182529901307162382212792841250337753635104375"
                  "93264991818081799618989828234772285886546332835517796989819938739800539093906315"
                  "03565951557022639229085839244910518443593180284993653615250031937045767824921936"
                  "56236698636584807570015857692699037063119282795585513329278343384093519780155312"
                  "46597263579574622766465272827220056374006485499977096599470454020828166226237857"
                  "39345073633900796776193057750674017632467360096895134053553745851666113422376667"
                  "86041621596804619144672918403005300575308490487653917113865916462395249126236538"
                  "81879636239373280423891018672348497668235089863388587925628302755995657524455507"
                  "25518931369083625477918694866799496832404970582102851318545139621383772282614543"
                  "7693412532098591327667236328125000000000000000000000000000000000000000001e-324",
                  kDenormMin},
        FloatCase{"LargestSubnormal", "2.2250738585072009e-308", 2.2250738585072009e-308},
        FloatCase{"LargestFinite", "1.7976931348623157e308", kMax},
        FloatCase{"BelowOverflowMidpoint", "1.7976931348623158079e308", kMax},
        FloatCase{"JustBelowOverflowMidpoint",
                  "1."
                  "79769313486231580793728971405303415079934132710037826936173778980444968292764750"
                  "94664901797758720709633028641669288791094655554785194040263065748867150582068190"
                  "89020007083836762738548458177115317644757302700698555713669596228429148198608349"
                  "36475292719074168444365510704342711559699508093042880177904174497791e308",
                  kMax},
        FloatCase{"OverflowMidpoint",
                  "1."
                  "79769313486231580793728971405303415079934132710037826936173778980444968292764750"
                  "94664901797758720709633028641669288791094655554785194040263065748867150582068190"
                  "89020007083836762738548458177115317644757302700698555713669596228429148198608349"
                  "36475292719074168444365510704342711559699508093042880177904174497792e308",
                  kInf},
        FloatCase{"TieToEvenDown", "9007199254740993", 9007199254740992.0},
        FloatCase{"TieToEvenUp", "9007199254740995", 9007199254740996.0},
        FloatCase{"JustAboveTie", "9007199254740993.0000000000000000000000001", 9007199254740994.0},
        FloatCase{"NineteenDigits", "1234567890123456789", 1234567890123456789.0},
        FloatCase{"LargestExactPowerOfTen", "3e22", 3e22},
        FloatCase{"BeyondExactPowerOfTen", "3e23", 3e23},
        FloatCase{"SmallestExactNegativePower", "3e-22", 3e-22},
        FloatCase{"BeyondExactNegativePower", "3e-23", 3e-23},
        FloatCase{"ManyLeadingZeros", "0.00000000000000000000000000000000000000012345", 1.2345e-40},
        FloatCase{"ManyFractionDigits", "0.1000000000000000055511151231257827021181583404541015625",
                  0.1},
        FloatCase{"TrailingZerosBeyondNineteenDigits", "100000000000000000000000000000", 1e29},
        FloatCase{"TypicalField", "-0.001234567", -0.001234567},
        FloatCase{"TypicalExponent", "1.234568e-05", 1.234568e-05},
        FloatCase{"AllCSpaceSkipped", " \t\n\v\f\r1.5", 1.5}, FloatCase{"PlusSign", "+2.5", 2.5},
        FloatCase{"LeadingPoint", "-.5", -0.5}, FloatCase{"TrailingPoint", "3.", 3.0},
        FloatCase{"PointAlone", ".", 0.0}, FloatCase{"SignAndPointAlone", "-.", 0.0},
        FloatCase{"SignAlone", "-", 0.0}, FloatCase{"TwoSigns", "+-1", 0.0},
        FloatCase{"SpaceAfterSign", "- 1", 0.0}, FloatCase{"NegativeZero", "-0", -0.0},
        FloatCase{"NegativeZeroFraction", "-0.000", -0.0},
        FloatCase{"CommaIsNoDecimalPoint", "1,5", 1.0}, FloatCase{"Garbage", "12abc", 12.0},
        FloatCase{"Empty", "", 0.0}, FloatCase{"Letters", "abc", 0.0},
        FloatCase{"StopsAtZeroByte",
                  "12\0"
                  "34"sv,
                  12.0},
        FloatCase{"ZeroByteBeforeExponent",
                  "12\0"
                  "e5"sv,
                  12.0},
        FloatCase{"ZeroByteFirst",
                  "\0"
                  "7"sv,
                  0.0},
        FloatCase{"Hex", "0x1F", 31.0}, FloatCase{"HexUpperPrefix", "0X1.8p1", 3.0},
        FloatCase{"HexNegativeExponent", "-0x1p-3", -0.125},
        FloatCase{"HexExponentWithoutDigits", "0x1p", 1.0}, FloatCase{"HexPointFirst", "0x.8", 0.5},
        FloatCase{"HexWithoutDigits", "0x", 0.0},
        FloatCase{"NegativeHexWithoutDigits", "-0xg", -0.0},
        FloatCase{"HexPointWithoutDigits", "0x.p1", 0.0},
        FloatCase{"DoubledZeroIsNoHexPrefix", "00x5", 0.0},
        FloatCase{"HexSubnormal", "0x1p-1074", kDenormMin},
        FloatCase{"HexUnderflow", "0x1p-1076", 0.0}, FloatCase{"HexOverflow", "0x1p1024", kInf},
        FloatCase{"HexLongMantissaTieToEven", "0x1.00000000000008p0", 1.0},
        FloatCase{"HexLongMantissaAboveTie", "0x1.0000000000000800000000000000000000001p0",
                  1.0000000000000002},
        FloatCase{"Inf", "inf", kInf}, FloatCase{"Infinity", "InFiNiTy", kInf},
        FloatCase{"InfPrefixOfInfinity", "-infin", -kInf}, FloatCase{"NotInf", "in", 0.0},
        FloatCase{"Nan", "nan", kNaN}, FloatCase{"NegativeNan", "-NaN", kNegNaN},
        FloatCase{"NanWithParentheses", "nan(0x5)", kNaN}, FloatCase{"NotNan", "na", 0.0}),
    case_name<FloatCase>);

// The array goes on behind each given length, so a conversion that ran to the terminator would
// return 2500 instead of the expected values.
TEST(FloatConversion, ReadsOnlyTheGivenLength) {
    const char text[] = "2.5e3";
    EXPECT_EQ(scan_float_prefix(text, 3), 2.5);
    EXPECT_EQ(scan_float_prefix(text, 4), 2.5);  // "2.5e": no exponent digits
    // One character leaves just "2"; the point and all that follows lie outside the range.
    EXPECT_EQ(scan_float_prefix(text, 1), 2.0);
    // With length zero not even the first byte may be looked at; the "2" there would give 2.0.
    EXPECT_EQ(scan_float_prefix(text, 0), 0.0);
}

// ---------------------------------------------------------------- integer

struct IntegerCase {
    const char* label;
    std::string_view text;
    // The value modulo 2^64, read as signed. For "99999999999999999999" that is 10^20 - 1 - 5 *
    // 2^64 = 7766279631452241919.
    std::int64_t expected64;
    // In each row this is the low 32 bits of expected64, read as signed: 4000000000 - 2^32 =
    // -294967296. A new row has to keep the two columns in this relation.
    std::int32_t expected32;
};

class IntegerConversion : public ::testing::TestWithParam<IntegerCase> {};

// Too many digits wrap around; they neither saturate nor report an error. The 64-bit and 32-bit
// scans are called separately on the same text, so a difference between them in prefix handling or
// in wrapping shows up in the row where it happens.
TEST_P(IntegerConversion, GivesTwosComplementValue) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(scan_integer_prefix64(c.text.data(), c.text.size()), c.expected64);
    EXPECT_EQ(scan_integer_prefix32(c.text.data(), c.text.size()), c.expected32);
}

// Taken from numeric_limits because the value cannot be written as a plain literal: the minus sign
// is applied to 9223372036854775808, which no longer fits into a signed 64-bit type.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// An ampersand selects the radix: H for 16, B for 2, O or no letter for 8, so "&17" is 1 * 8 + 7 =
// 15. Digits end at the first one the radix lacks: "&B1021" reads "10" and gives 2. The seventeen
// digits of "&H10000000000000001" are 2^64 + 1, of which 1 remains. White space is treated
// differently by form: a tab may stand before a decimal number, but only blanks may stand before
// an ampersand, so "\t&H10" gives 0. No sign is accepted behind the radix letter.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerConversion,
    ::testing::Values(
        IntegerCase{"Decimal", "12345", 12345, 12345}, IntegerCase{"Negative", "-5", -5, -5},
        IntegerCase{"Positive", "+5", 5, 5}, IntegerCase{"LeadingBlanks", "   42", 42, 42},
        IntegerCase{"WhiteSpaceAfterBlanks", " \t\n+7", 7, 7},
        IntegerCase{"SpaceAfterSign", "- 5", 0, 0}, IntegerCase{"TwoSigns", "--5", 0, 0},
        IntegerCase{"Garbage", "12abc", 12, 12}, IntegerCase{"PointEnds", "1.5", 1, 1},
        IntegerCase{"Empty", "", 0, 0}, IntegerCase{"BlanksOnly", "    ", 0, 0},
        IntegerCase{"NoDigits", "abc", 0, 0}, IntegerCase{"WordInfinity", "infinity", 0, 0},
        IntegerCase{"NegativeZero", "-0", 0, 0},
        IntegerCase{"Beyond32Bits", "4000000000", 4000000000, -294967296},
        IntegerCase{"Smallest32", "-2147483648", -2147483648LL, kMin32},
        IntegerCase{"Wraps32", "2147483648", 2147483648LL, kMin32},
        IntegerCase{"Wraps64", "99999999999999999999", 7766279631452241919LL, 1661992959},
        IntegerCase{"Smallest64", "-9223372036854775808", kMin64, 0},
        IntegerCase{"HexUpper", "&H1F", 31, 31}, IntegerCase{"HexLower", "&h1f", 31, 31},
        IntegerCase{"HexAllOnes", "&HFFFFFFFFFFFFFFFF", -1, -1},
        IntegerCase{"HexAllOnes32", "&HFFFFFFFF", 4294967295LL, -1},
        IntegerCase{"HexSignBit", "&H8000000000000000", kMin64, 0},
        IntegerCase{"HexOverflowDiscarded", "&H10000000000000001", 1, 1},
        IntegerCase{"HexPointEnds", "&H1.5", 1, 1}, IntegerCase{"HexNoDigit", "&HG", 0, 0},
        IntegerCase{"Binary", "&B101", 5, 5}, IntegerCase{"BinaryLower", "&b11", 3, 3},
        IntegerCase{"BinaryStopsAtTwo", "&B1021", 2, 2}, IntegerCase{"Octal", "&O17", 15, 15},
        IntegerCase{"OctalLower", "&o17", 15, 15}, IntegerCase{"OctalWithoutLetter", "&17", 15, 15},
        IntegerCase{"OctalStopsAtEight", "&178", 15, 15}, IntegerCase{"UnknownLetter", "&X1", 0, 0},
        IntegerCase{"AmpersandAlone", "&", 0, 0},
        IntegerCase{"AmpersandThenZeroByte",
                    "&\0"
                    "17"sv,
                    0, 0},
        IntegerCase{"RadixLetterAlone", "&H", 0, 0},
        IntegerCase{"NoSignAfterAmpersand", "&H-1", 0, 0},
        IntegerCase{"BlanksBeforeAmpersand", "  &H10", 16, 16},
        IntegerCase{"TabBeforeAmpersand", "\t&H10", 0, 0},
        IntegerCase{"StopsAtZeroByte",
                    "12\0"
                    "34"sv,
                    12, 12}),
    case_name<IntegerCase>);

// The length can cut a radix form anywhere: "&H1" still gives 1, and "&" alone gives 0 because
// neither a radix letter nor a digit is left.
TEST(IntegerConversion, ReadsOnlyTheGivenLength) {
    EXPECT_EQ(scan_integer_prefix64("12345", 2), 12);
    EXPECT_EQ(scan_integer_prefix32("&H1F", 3), 1);
    EXPECT_EQ(scan_integer_prefix32("&H1F", 1), 0);
}

// ---------------------------------------------------------------- number prefix

struct PrefixCase {
    const char* label;
    std::string_view text;
    // A double even for the radix forms, which pass through a signed 64-bit value first: sixteen F
    // digits give -1.0, not 2^64 - 1.
    double expected;
};

class NumberPrefix : public ::testing::TestWithParam<PrefixCase> {};

// This conversion adds its own rules for "d" exponents, ampersand forms and a leading "0x" to the
// plain floating scan, and the table below pins down where they meet.
TEST_P(NumberPrefix, GivesValue) {
    const PrefixCase& c = GetParam();
    const double got = parse_number_prefix(c.text);
    EXPECT_EQ(bits_of(got), bits_of(c.expected)) << "text \"" << c.text << "\" gave " << got;
}

// "0x" directly behind leading blanks gives zero, yet after a tab or a sign the same digits are
// read as hexadecimal, so "\t0x10" is 16. Since "d" is read as "e" throughout such a text, "+0x1d"
// becomes 0x1e = 30. Ampersand forms are exempt from that replacement: "&HD" stays 13. A unit such
// as "khz" simply ends the number.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberPrefix,
    ::testing::Values(
        PrefixCase{"Exponent", "1e3", 1000.0}, PrefixCase{"ExponentD", "1d3", 1000.0},
        PrefixCase{"ExponentUpperD", "1D-2", 0.01}, PrefixCase{"LeadingBlanks", "  2.5", 2.5},
        PrefixCase{"Negative", "-50", -50.0}, PrefixCase{"Unit", "12.5khz", 12.5},
        PrefixCase{"Empty", "", 0.0}, PrefixCase{"BlanksOnly", "   ", 0.0},
        PrefixCase{"Letters", "abc", 0.0}, PrefixCase{"HexPrefixGivesZero", "0x10", 0.0},
        PrefixCase{"HexPrefixAloneGivesZero", "0X", 0.0},
        PrefixCase{"HexAfterBlanksGivesZero", "  0x10", 0.0},
        PrefixCase{"HexAfterTab", "\t0x10", 16.0}, PrefixCase{"HexAfterSign", "-0x10", -16.0},
        PrefixCase{"HexDigitDReadAsE", "+0x1d", 30.0}, PrefixCase{"ZeroAlone", "0", 0.0},
        PrefixCase{"RadixHex", "&h10", 16.0}, PrefixCase{"RadixOctal", "&o17", 15.0},
        PrefixCase{"RadixAllOnes", "&HFFFFFFFFFFFFFFFF", -1.0},
        PrefixCase{"RadixDigitDKept", "&HD", 13.0}, PrefixCase{"AmpersandAlone", "&", 0.0},
        PrefixCase{"Inf", "inf", kInf}, PrefixCase{"NegativeInfinity", "-Infinity", -kInf},
        PrefixCase{"Nan", "nan", kNaN}, PrefixCase{"NegativeNan", "-nan", kNegNaN},
        PrefixCase{"StopsAtZeroByte",
                   "25\0"
                   "00"sv,
                   25.0},
        PrefixCase{"BlankThenZeroByte",
                   " \0"
                   "1"sv,
                   0.0}),
    case_name<PrefixCase>);

// Both texts are far longer than any buffer meant for ordinary numbers. If the digits were cut
// off, the exponent behind them would be lost and the result would be wrong by thousands of powers
// of ten.
TEST(NumberPrefix, HasNoLengthLimit) {
    // 5000 digits of 1 followed by "d-4999": exactly 1.111...
    std::string text(5000, '1');
    // The first of the 5000 ones stays before the point once the exponent -4999 is applied. The
    // trailing unit checks that the number still ends properly after so many digits.
    text += "d-4999khz";
    EXPECT_EQ(parse_number_prefix(text), 1.1111111111111112);
    // The 3 stands at decimal place 100001, so its value is 3 * 10^-100001, and the exponent
    // brings it back to exactly 3. Neither part may be clamped to the double range on its own: the
    // mantissa alone would become zero and the exponent alone infinity.
    std::string zeros = "0." + std::string(100000, '0') + "3D100001";
    EXPECT_EQ(parse_number_prefix(zeros), 3.0);
}

// The view ends inside the number while more digits follow in memory. Reading on past "2.5d3"
// would take in the 7 and give 2.5e37.
TEST(NumberPrefix, ReadsOnlyTheView) {
    const std::string_view whole = "2.5d37";
    EXPECT_EQ(parse_number_prefix(whole.substr(0, 5)), 2.5e3);
    // Only "2." is left, and a point without digits behind it does not spoil the number.
    EXPECT_EQ(parse_number_prefix(whole.substr(0, 2)), 2.0);
}

// ---------------------------------------------------------------- field conversion

struct FieldCase {
    const char* label;
    std::string_view text;  // as the scanner stores it ("d" already turned into "e")
    // Requests the floating conversion whatever the length. It matters even for equal values: "-0"
    // without it goes through an integer and loses its sign, while "-0.0" with it keeps -0.0.
    bool float_marker;
    double as_double;
    // Not always as_double narrowed to float: a text converted as an integer goes to single in one
    // rounding, which can differ from rounding to double first.
    float as_single;
};

class FieldConversion : public ::testing::TestWithParam<FieldCase> {};

// Both conversions get the same text and marker, so each row also checks that they choose the same
// route for it, integer or floating, and differ only in the final rounding.
TEST_P(FieldConversion, GivesDoubleAndSingle) {
    const FieldCase& c = GetParam();
    const double d = convert_field_double(c.text.data(), c.text.size(), c.float_marker);
    const float s = convert_field_single(c.text.data(), c.text.size(), c.float_marker);
    EXPECT_EQ(bits_of(d), bits_of(c.as_double)) << "double of \"" << c.text << "\": " << d;
    EXPECT_EQ(bits_of(s), bits_of(c.as_single)) << "single of \"" << c.text << "\": " << s;
}

constexpr float kInfF = std::numeric_limits<float>::infinity();

// Without the marker, up to 18 characters are read as an integer and longer texts by the floating
// conversion. So "0x1000000000000000" with 18 characters stops at the x and gives 0, while one
// more zero makes it 2^64; "infinity" is 0, but the 19 characters of "infinityinfinityinf" give
// infinity. A leading ampersand overrides the length: "&H10000000000000001" has 19 characters and
// still wraps to 1. Nine digits already exceed a single: near 123456789 singles are 8 apart, hence
// 123456792.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldConversion,
    ::testing::Values(
        FieldCase{"ExponentFromD", "2.5E3", true, 2500.0, 2500.0f},
        FieldCase{"BeyondSingleRange", "1e40", true, 1e40, kInfF},
        FieldCase{"HexUpper", "&H1F", false, 31.0, 31.0f},
        FieldCase{"HexLower", "&h1f", false, 31.0, 31.0f},
        FieldCase{"Binary", "&B101", false, 5.0, 5.0f},
        FieldCase{"Octal", "&O17", false, 15.0, 15.0f},
        FieldCase{"OctalWithoutLetter", "&17", false, 15.0, 15.0f},
        FieldCase{"HexAllOnes", "&HFFFFFFFFFFFFFFFF", false, -1.0, -1.0f},
        FieldCase{"LongRadixStaysInteger", "&H10000000000000001", false, 1.0, 1.0f},
        FieldCase{"PointAfterAmpersand", "&H1.5", false, 1.0, 1.0f},
        FieldCase{"UnknownRadix", "&X1", false, 0.0, 0.0f},
        FieldCase{"Garbage", "12abc", false, 12.0, 12.0f},
        FieldCase{"Letters", "abc", false, 0.0, 0.0f},
        FieldCase{"SecondPoint", "1.5.3", true, 1.5, 1.5f},
        FieldCase{"ExponentWithoutDigits", "1e", true, 1.0, 1.0f},
        FieldCase{"Plus", "+5", false, 5.0, 5.0f}, FieldCase{"Minus", "-5", false, -5.0, -5.0f},
        FieldCase{"QuotedComma", "1,5", false, 1.0, 1.0f},
        FieldCase{"QuotedDecimal", "2.5", true, 2.5, 2.5f},
        FieldCase{"Empty", "", false, 0.0, 0.0f},
        FieldCase{"TenDigits", "4000000000", false, 4000000000.0, 4000000000.0f},
        FieldCase{"NineDigitsRoundedToSingle", "123456789", false, 123456789.0, 123456792.0f},
        FieldCase{"WordInf", "inf", false, 0.0, 0.0f},
        FieldCase{"WordInfinity", "infinity", false, 0.0, 0.0f},
        FieldCase{"WordNan", "nan", false, 0.0, 0.0f},
        FieldCase{"IntegerNegativeZero", "-0", false, 0.0, 0.0f},
        FieldCase{"FloatNegativeZero", "-0.0", true, -0.0, -0.0f},
        // 2^59 + 2^35 + 1: straight to single it rounds up to 2^59 + 2^36;
        // through double it would land on the tie 2^59 + 2^35 and go down.
        FieldCase{"EighteenDigitsRoundedOnce", "576460786663161857", false, 576460786663161856.0,
                  576460821022900224.0f},
        // 2^60 + 2^36 + 1 has 19 digits: the floating conversion to double
        // first, then to single, which rounds the tie to even.
        FieldCase{"NineteenDigitsRoundedTwice", "1152921573326323713", false, 1152921573326323712.0,
                  1152921504606846976.0f},
        FieldCase{"HexTextAsShortInteger", "0x10", false, 0.0, 0.0f},
        FieldCase{"HexTextAsLongInteger", "0x1000000000000000", false, 0.0, 0.0f},
        FieldCase{"HexTextAsFloat", "0x10000000000000000", false, 18446744073709551616.0,
                  18446744073709551616.0f},
        FieldCase{"WordsAsFloat", "infinityinfinityinf", false, kInf, kInfF},
        FieldCase{"SixtySevenDigits",
                  "1234567890123456789012345678901234567890123456789012345678901234567", false,
                  1.234567890123456789012345678901234567890123456789012345678901234567e66, kInfF},
        FieldCase{"StopsAtZeroByte",
                  "12\0"
                  "34"sv,
                  false, 12.0, 12.0f}),
    case_name<FieldCase>);

}  // namespace
}  // namespace optcomb
