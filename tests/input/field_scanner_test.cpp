// The numeric field scanner: separators, quotes, "&", d-exponents, the
// 67-character cut, zero bytes, the end of the file, and the values read.
#include "input/field_scanner.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "input/input_text_file.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::bytes;
using testing::Field;
using testing::ScratchDir;

// A field expected without the marker, such as 7 or &HDE.
Field F(const std::string& text) {
    return Field{text, false};
}
// A field expected with the marker, which a decimal point or an exponent letter sets, as in 1.5 or
// 2e3, unless the field begins with "&".
Field Fm(const std::string& text) {
    return Field{text, true};
}

// The digits run 1 to 9 and start again, so the text shows where a cut fell: the 68th character is
// 5, and digits(70) leaves 567 after a cut at 67.
std::string digits(std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('1' + k % 9);
    return s;
}

struct FieldCase {
    const char* name;
    std::string bytes;
    std::vector<Field> fields;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes, which
// may hold zeros and control characters.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldScanning : public ::testing::TestWithParam<FieldCase> {};

// Every case through the quick path and the exact path, at chunk sizes that
// put a chunk boundary at every position.
TEST_P(FieldScanning, GivesTheFields) {
    const FieldCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write("fields.txt", c.bytes);
    // Each case is read ten times, over both paths and five chunk sizes. A chunk of 1 puts a
    // boundary between all bytes, and 70 puts one just behind the 67-character limit.
    for (bool exact : {false, true}) {
        for (std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{70}, kInputChunkSize}) {
            InputTextFile file;
            ASSERT_EQ(open_text_input(file, path, chunk), 0);
            // Set after opening and before the first field is scanned, so the whole file goes
            // through the one path.
            file.exact_fields = exact;
            EXPECT_EQ(testing::scan_all_fields(file), c.fields)
                << "exact " << exact << " chunk " << chunk;
            close_text_input(file);
        }
    }
}

// Blanks before a comma or line end belong to that separator, so "1 , 2" has no empty field. A
// comma followed by a line end does enclose one: "1,2,\n5" gives 1, 2, empty, 5. CR CR LF counts
// as one line end, but CR LF CR LF as two, with an empty field between them.
INSTANTIATE_TEST_SUITE_P(
    Separators, FieldScanning,
    ::testing::Values(
        FieldCase{"Blanks", "1 2 3", {F("1"), F("2"), F("3")}},
        FieldCase{"Commas", "1,2,3", {F("1"), F("2"), F("3")}},
        FieldCase{"CommasWithBlanks", "1 , 2 , 3", {F("1"), F("2"), F("3")}},
        FieldCase{"Tabs", "1\t2\t \t3", {F("1"), F("2"), F("3")}},
        FieldCase{"LeadingAndTrailingBlanks", "  1 2  \n 3  ", {F("1"), F("2"), F("3")}},
        FieldCase{"TrailingBlanksBeforeCrLf", "1 2 \r\n3", {F("1"), F("2"), F("3")}},
        FieldCase{"EmptyFieldBetweenCommas", "1,,2", {F("1"), F(""), F("2")}},
        FieldCase{"EmptyFieldBetweenCommasAndBlanks", "1, ,2", {F("1"), F(""), F("2")}},
        FieldCase{"CommaBeforeLineEnd", "1,2,\n5", {F("1"), F("2"), F(""), F("5")}},
        FieldCase{"EmptyLine", "\n", {F("")}}, FieldCase{"LineOfBlanks", "   \n", {F("")}},
        FieldCase{"TwoEmptyLines", "1\n\n\n2", {F("1"), F(""), F(""), F("2")}},
        FieldCase{"CrLfEndsAField", "1\r\n2\r\n", {F("1"), F("2")}},
        FieldCase{"CrAloneEndsAField", "1\r2\r", {F("1"), F("2")}},
        FieldCase{"CrCrLfIsOneSeparator", "1\r\r\n2", {F("1"), F("2")}},
        FieldCase{"CrLfCrLfGivesEmptyField", "1\r\n\r\n2", {F("1"), F(""), F("2")}},
        FieldCase{"BlankThenCrAlone", "1 \r2", {F("1"), F("2")}},
        FieldCase{"BlankThenCrCrLf", "1 \r\r\n2", {F("1"), F("2")}},
        FieldCase{"BlankRunEndsBeforeNextField", "1  x", {F("1"), F("x")}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A quote opens only at the start of a field; later ones are text once the first pair is closed.
// In "a""b c" the third quote is therefore stored, the blank separates, and the fields are a"b and
// c". D becomes E and d becomes e, except after "&". The zero-byte literals are split because \02
// would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Text, FieldScanning,
    ::testing::Values(
        FieldCase{"QuotedComma", "\"1,5\"", {F("1,5")}},
        FieldCase{"QuotedFloat", "\"2.5\",3", {Fm("2.5"), F("3")}},
        FieldCase{"QuotedBlanks", "\"a b\t\" c", {F("a b\t"), F("c")}},
        FieldCase{"QuoteAfterTextIsStored", "1\"2\"3", {F("1\"2\"3")}},
        FieldCase{"TextContinuesAfterClosingQuote", "\"ab\"cx y", {F("abcx"), F("y")}},
        FieldCase{"ReopenedQuote", "\"a\"\"b c\"", {F("a\"b"), F("c\"")}},
        FieldCase{"EmptyQuotes", "\"\",5", {F(""), F("5")}},
        FieldCase{"LineEndClosesQuote", "\"a\nb", {F("a"), F("b")}},
        FieldCase{"CrClosesQuote", "\"a,\rb", {F("a,"), F("b")}},
        FieldCase{"Markers", "1.5 2e3 4E1 7", {Fm("1.5"), Fm("2e3"), Fm("4E1"), F("7")}},
        FieldCase{"DExponents", "2.5D3 1d3", {Fm("2.5E3"), Fm("1e3")}},
        FieldCase{"AmpersandKeepsLetters", "&HDE &H1.5 &d1e", {F("&HDE"), F("&H1.5"), F("&d1e")}},
        FieldCase{"AmpersandLate", "1.5&d", {Fm("1.5&d")}},
        FieldCase{"ZeroBytesStored",
                  bytes("1\0"
                        "2 3"),
                  {F(bytes("1\0"
                           "2")),
                   F("3")}},
        FieldCase{"HighBytesStored", "\xff\x80 5", {F("\xff\x80"), F("5")}},
        FieldCase{"CtrlZOrdinary", "\x1a 5", {F("\x1a"), F("5")}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A field ends at 67 stored characters even without a separator, and the rest starts a new field.
// A separator directly behind the cut is used up with it, so 67 digits and ",5" give two fields,
// while ",,5" gives an empty one between. An opening quote does not count towards the 67, and the
// quoted state ends at the cut: the closing quote then opens a new, empty field.
INSTANTIATE_TEST_SUITE_P(
    LengthLimit, FieldScanning,
    ::testing::Values(
        FieldCase{"Run66", digits(66) + "\n1", {F(digits(66)), F("1")}},
        FieldCase{"Run67", digits(67), {F(digits(67))}},
        FieldCase{"Run67ThenBlank", digits(67) + "  5", {F(digits(67)), F("5")}},
        FieldCase{"Run67ThenComma", digits(67) + ",5", {F(digits(67)), F("5")}},
        FieldCase{"Run67ThenTwoCommas", digits(67) + ",,5", {F(digits(67)), F(""), F("5")}},
        FieldCase{"Run67ThenCrLf", digits(67) + "\r\n5", {F(digits(67)), F("5")}},
        FieldCase{"Run68", digits(68), {F(digits(67)), F("5")}},
        FieldCase{"Run70", digits(70), {F(digits(67)), F("567")}},
        FieldCase{"CutInsideQuotes",
                  "\"" + std::string(67, 'a') + "\"",
                  {F(std::string(67, 'a')), F("")}},
        FieldCase{"QuotedBlankAtCut",
                  "\"" + std::string(67, 'a') + " b\"",
                  {F(std::string(67, 'a')), F("b\"")}},
        FieldCase{"DCountsAfterCut", digits(66) + "d1", {Fm(digits(66) + "e"), F("1")}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(FieldScanning, ReadsAfterTheEndGiveZeroAndConsumeNothing) {
    ScratchDir dir;
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, dir.write("a.txt", "7 \n  ")), 0);
    EXPECT_EQ(read_double_field(file), 7.0);
    // The blanks of the last line are still unread: one more (empty) field.
    EXPECT_FALSE(at_end_of_input(file));
    EXPECT_EQ(read_double_field(file), 0.0);
    EXPECT_TRUE(at_end_of_input(file));
    // Repeated reads of both kinds show that reading at the end changes nothing, so a caller may
    // go on asking for values of a short file.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(read_double_field(file), 0.0);
        EXPECT_EQ(read_single_field(file), 0.0f);
        EXPECT_TRUE(at_end_of_input(file));
    }
    close_text_input(file);
}

// These blanks follow a field on the same line and are consumed with it as its separator. In the
// test above they stand behind a line end and so form a field of their own.
TEST(FieldScanning, TrailingBlanksAtTheEndAreNotAField) {
    ScratchDir dir;
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, dir.write("a.txt", "1 2   ")), 0);
    EXPECT_EQ(read_double_field(file), 1.0);
    EXPECT_EQ(read_double_field(file), 2.0);
    EXPECT_TRUE(at_end_of_input(file));
    close_text_input(file);
}

// With one-byte chunks, finding where the blanks after 1 stop means taking in the x, the last byte
// of the file. It still belongs to the next field, so the end may not be reported until that field
// is read; as a word it reads as 0.
TEST(FieldScanning, HeldBackCharacterKeepsTheInputOpen) {
    ScratchDir dir;
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, dir.write("a.txt", "1 x"), 1), 0);
    EXPECT_EQ(read_double_field(file), 1.0);
    EXPECT_FALSE(at_end_of_input(file));
    EXPECT_EQ(read_double_field(file), 0.0);
    EXPECT_TRUE(at_end_of_input(file));
    close_text_input(file);
}

// The text is followed by a comma in the test file, so a comma within it has to be quoted. The
// single value is stated separately because it may round or overflow where the double does not:
// 1e40 is infinite as a single.
struct ValueCase {
    const char* name;
    std::string text;
    double as_double;
    float as_single;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldValue : public ::testing::TestWithParam<ValueCase> {};

// Compares the bytes because == treats 0.0 and -0.0 as equal, and the table tells them apart: "-0"
// must read as 0.0 but "-0.0" as -0.0.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_P(FieldValue, ReadsAsDoubleAndSingle) {
    const ValueCase& c = GetParam();
    ScratchDir dir;
    // The field twice: once ending the file, once ended by a comma.
    const std::string path = dir.write("v.txt", c.text + "," + c.text);
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, path), 0);
    // The double takes the copy before the comma and the single the copy that ends the file.
    const double d = read_double_field(file);
    const float s = read_single_field(file);
    EXPECT_TRUE(same_bits(d, c.as_double)) << d << " expected " << c.as_double;
    EXPECT_TRUE(same_bits(s, c.as_single)) << s << " expected " << c.as_single;
    // Each read must use up its whole field, even when the number stops early: after 1.5.3 gives
    // 1.5, the remaining .3 may not turn up as another value.
    EXPECT_TRUE(at_end_of_input(file));
    close_text_input(file);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Radix numbers are signed 64-bit integers: sixteen F digits give -1, but eight give 4294967295,
// which as a single rounds to 4294967296. A bare "&" means octal, so &17 is 8 + 7 = 15. A number
// ends at the first character that cannot continue it, so &H1.5 is 1 and 12abc is 12. Words,
// including inf and nan, give 0, while 1e400 overflows to infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldValue,
    ::testing::Values(
        ValueCase{"Empty", "", 0.0, 0.0f}, ValueCase{"DExponentUpper", "2.5D3", 2500.0, 2500.0f},
        ValueCase{"DExponentLower", "2.5d3", 2500.0, 2500.0f},
        ValueCase{"BeyondSingle", "1e40", 1e40, kInfF}, ValueCase{"HexUpper", "&H1F", 31.0, 31.0f},
        ValueCase{"HexLower", "&h1f", 31.0, 31.0f}, ValueCase{"Binary", "&B101", 5.0, 5.0f},
        ValueCase{"Octal", "&O17", 15.0, 15.0f}, ValueCase{"OctalBare", "&17", 15.0, 15.0f},
        ValueCase{"HexAllOnes64", "&HFFFFFFFFFFFFFFFF", -1.0, -1.0f},
        ValueCase{"Hex32BitsIn64", "&HFFFFFFFF", 4294967295.0, 4294967296.0f},
        ValueCase{"HexNineCharacters", "&HFFFFFFF", 268435455.0, 268435456.0f},
        ValueCase{"BinaryLong", "&B" + std::string(64, '1'), -1.0, -1.0f},
        ValueCase{"HexPointIsNoDecimalPoint", "&H1.5", 1.0, 1.0f},
        ValueCase{"UnknownRadix", "&X1", 0.0, 0.0f},
        ValueCase{"LeadingNumber", "12abc", 12.0, 12.0f}, ValueCase{"Word", "abc", 0.0, 0.0f},
        ValueCase{"TwoPoints", "1.5.3", 1.5, 1.5f}, ValueCase{"BareExponent", "1e", 1.0, 1.0f},
        ValueCase{"Plus", "+5", 5.0, 5.0f}, ValueCase{"Minus", "-5", -5.0, -5.0f},
        ValueCase{"QuotedComma", "\"1,5\"", 1.0, 1.0f},
        ValueCase{"QuotedFloat", "\"2.5\"", 2.5, 2.5f},
        ValueCase{"MinusZeroInteger", "-0", 0.0, 0.0f},
        ValueCase{"MinusZeroFloat", "-0.0", -0.0, -0.0f}, ValueCase{"Inf", "inf", 0.0, 0.0f},
        ValueCase{"Infinity", "infinity", 0.0, 0.0f}, ValueCase{"Nan", "nan", 0.0, 0.0f},
        ValueCase{"NineDigitsToSingle", "123456789", 123456789.0, 123456792.0f},
        ValueCase{"TenDigits", "4000000000", 4000000000.0, 4000000000.0f},
        ValueCase{"TenCharactersNegative", "-999999999", -999999999.0, -1e9f},
        ValueCase{"EighteenDigits", "123456789012345678", 123456789012345678.0,
                  123456789012345678.0f},
        ValueCase{"NineteenDigitsFloating", "9999999999999999999", 1e19, 1e19f},
        ValueCase{"TwentyDigitsFloating", "12345678901234567890", 12345678901234567890.0,
                  static_cast<float>(12345678901234567890.0)},
        ValueCase{"SixtySevenDigits", "1" + std::string(66, '0'), 1e66, kInfF},
        ValueCase{"ZeroByteEndsTheNumber",
                  bytes("12\0"
                        "34"),
                  12.0, 12.0f},
        ValueCase{"FloatTooLarge", "1e400", kInf, kInfF}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Random byte strings of the characters that matter: the quick path must give
// what the exact character-by-character path gives, at any chunk size.
TEST(FieldScanning, QuickPathMatchesExactPathOnRandomText) {
    ScratchDir dir;
    // The fixed seed gives the same texts in each run, so the round printed with a failure can be
    // reproduced.
    std::mt19937 rng(1222);
    // A list of characters rather than a string literal, so that sizeof counts exactly the
    // letters, the zero byte among them, and no terminator.
    const char alphabet[] = {'0',  '1',  '7',  '9',  '.', 'e', 'd', '&', 'h', '"', ',',   ' ',
                             '\t', '\r', '\n', '\0', 'x', '+', '-', 'E', 'D', '!', '\x80'};
    constexpr std::size_t kLetters = sizeof alphabet;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t size = rng() % 400;
        // Some rounds favour digits, so that long runs reach the cut.
        const unsigned digit_bias = rng() % 4;
        for (std::size_t k = 0; k < size; ++k) {
            // A bias of 0 leaves every character to the alphabet; a bias of 3 makes about three in
            // four a random digit.
            text += (rng() % 4 < digit_bias) ? static_cast<char>('0' + rng() % 10)
                                             : alphabet[rng() % kLetters];
        }
        const std::string path = dir.write("random.txt", text);
        InputTextFile exact;
        ASSERT_EQ(open_text_input(exact, path), 0);
        // The exact path supplies the expected fields, so this test shows that the two paths
        // agree; the tables above pin down what the fields must be.
        exact.exact_fields = true;
        const std::vector<Field> expected = testing::scan_all_fields(exact);
        close_text_input(exact);

        // Every third round uses the regular chunk size, the others one from 1 to 100, which moves
        // the boundaries through fields, quotes and line ends.
        const std::size_t chunk = (round % 3 == 0) ? kInputChunkSize : 1 + rng() % 100;
        InputTextFile quick;
        ASSERT_EQ(open_text_input(quick, path, chunk), 0);
        EXPECT_EQ(testing::scan_all_fields(quick), expected)
            << "round " << round << " chunk " << chunk;
        close_text_input(quick);
    }
}

}  // namespace
}  // namespace optcomb
