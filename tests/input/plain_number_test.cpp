// The one grammar of a plain number: which texts it takes and their values
// against the field conversion, the form rule on the masks of many fields
// against the same rule field by field, the end that a number at the read
// position finds by its own bytes, and the midpoint test of two lanes against
// the scalar one.
#include "input/plain_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "input/field_conversion.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

#if defined(OPTCOMB_PLAIN_FIELDS)

using testing::bits_of;

// A text in the middle of a buffer with room on both sides, as the file's
// buffer has, and blanks around it.
struct Room {
    char bytes[160];
    explicit Room(const std::string& text) {
        std::memset(bytes, ' ', sizeof bytes);
        std::memcpy(bytes + 64, text.data(), text.size());
    }
    const char* text() const { return bytes + 64; }
};

struct FormCase {
    const char* name;
    const char* text;
    bool plain;
};

class PlainForm : public ::testing::TestWithParam<FormCase> {};

// A text the grammar takes gives the field conversion's values in both
// precisions (an integer field as its integer, so "-0" is +0).
TEST_P(PlainForm, TakesItsTextsWithTheValuesOfTheFieldConversion) {
    const FormCase& c = GetParam();
    const std::string text = c.text;
    const Room room(text);
    const auto n = static_cast<unsigned>(text.size());
    detail::PlainNumber number{};
    ASSERT_EQ(detail::read_plain_number(room.text(), n, number), c.plain);
    if (!c.plain) return;
    const bool marker = text.find('.') != std::string::npos;
    EXPECT_EQ(bits_of(detail::plain_double(number)),
              bits_of(convert_field_double(text.data(), n, marker)));
    EXPECT_EQ(bits_of(detail::plain_single(number)),
              bits_of(convert_field_single(text.data(), n, marker)));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainForm,
    ::testing::Values(FormCase{"Zero", "0", true}, FormCase{"MinusZero", "-0", true},
                      FormCase{"MinusZeroPointZero", "-0.0", true},
                      FormCase{"PointFirst", ".5", true}, FormCase{"PointLast", "5.", true},
                      FormCase{"MinusPointFirst", "-.5", true},
                      FormCase{"FifteenCharacters", "-1234567890.123", true},
                      FormCase{"FifteenDigits", "123456789012345", true},
                      FormCase{"SixteenCharacters", "1234567890123456", false},
                      FormCase{"Empty", "", false}, FormCase{"MinusOnly", "-", false},
                      FormCase{"PointOnly", ".", false}, FormCase{"MinusPoint", "-.", false},
                      FormCase{"TwoPoints", "1.2.3", false}, FormCase{"MinusInside", "1-2", false},
                      FormCase{"MinusLast", "12-", false}, FormCase{"TwoMinus", "--1", false},
                      FormCase{"Plus", "+1", false}, FormCase{"Exponent", "1e5", false},
                      FormCase{"Blank", "1 2", false}, FormCase{"Letter", "12a", false},
                      FormCase{"ControlByte", "1\x01", false}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Lines of fields of digits, points and minus signs between single blanks:
// the rule on the masks of the whole line (as the line reading takes them)
// finds a fault exactly where the rule finds one in a field on its own.
TEST(PlainForm, RuleOfManyFieldsIsTheRuleOfEachField) {
    testing::RandomDraws draw(20270102);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> fields(static_cast<std::size_t>(draw.uniform(1, 5)));
        std::string line;
        for (std::string& f : fields) {
            const int length = draw.uniform(0, 6);
            for (int k = 0; k < length; ++k) f += "0123456789.-"[draw.uniform(0, 11)];
            line += (line.empty() && &f == &fields.front() ? "" : " ") + f;
        }
        bool each = true;
        for (const std::string& f : fields) {
            const Room room(f);
            each &= detail::plain_form_faults(
                        detail::field_masks(room.text(), static_cast<unsigned>(f.size()))) == 0;
        }
        // The masks of the line, its end the bit behind its last character.
        detail::PlainMasks m{};
        const std::uint64_t stop = std::uint64_t{1} << line.size();
        for (std::size_t k = 0; k < line.size(); ++k) {
            const std::uint64_t bit = std::uint64_t{1} << k;
            if (line[k] == ' ') m.ends |= bit;
            if (line[k] == '.') m.points |= bit;
            if (line[k] == '-') m.minus |= bit;
        }
        m.ends |= stop;
        m.starts = (m.ends << 1) | 1u;
        m.within = (stop - 1) & ~m.ends;
        EXPECT_EQ(detail::plain_form_faults(m) == 0, each) << "[" << line << "]";
    }
}

struct PrefixCase {
    const char* name;
    const char* text;
    unsigned end;  // where the number ends (0: no plain number there)
};

class PlainPrefix : public ::testing::TestWithParam<PrefixCase> {};

// A number at the read position ends at the first byte that is no digit,
// point or leading minus; what stands in front of it is a plain number or
// nothing is taken.
TEST_P(PlainPrefix, EndsAtTheFirstByteThatIsNoneOfItsOwn) {
    const PrefixCase& c = GetParam();
    const Room room(c.text);
    unsigned n = 99;
    __m128i digits;
    detail::PlainNumber number{};
    const bool taken = detail::read_plain_prefix(room.text(), n, digits, number);
    EXPECT_EQ(taken, c.end != 0);
    if (taken) {
        EXPECT_EQ(n, c.end);
        detail::PlainNumber whole{};
        ASSERT_TRUE(detail::read_plain_number(room.text(), n, whole));
        number.w = detail::digits_value(digits);
        EXPECT_EQ(number.w, whole.w);
        EXPECT_EQ(number.kind, whole.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainPrefix,
    ::testing::Values(PrefixCase{"AtABlank", "12.5 7", 4}, PrefixCase{"AtAComma", "-3,4", 2},
                      PrefixCase{"AtAMinus", "1-2", 1}, PrefixCase{"AtALetter", "7e3", 1},
                      PrefixCase{"AtALineEnd", "-0.25\n", 5},
                      PrefixCase{"FifteenCharacters", "-1234567890.123 ", 15},
                      PrefixCase{"SixteenCharacters", "12345678901234567 ", 0},
                      PrefixCase{"SecondPoint", "1.2.3 ", 0}, PrefixCase{"BlankFirst", " 1", 0},
                      PrefixCase{"MinusOnly", "- 1", 0}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// The two lanes of the quick single conversion take the divisions exactly
// where the scalar test says a product may round otherwise, around every
// midpoint between singles (the 29 bits a single drops near 2^28).
TEST(PlainSingle, LanesNearAMidpointAsTheScalarTest) {
    const std::uint64_t high = std::uint64_t{0x3FF4A3D70A} << 29;
    for (std::int64_t offset = -40; offset <= 40; ++offset) {
        for (const std::uint64_t other_low : {0ull, 0x10000000ull, 0x1FFFFFFFull}) {
            const std::uint64_t low = (std::uint64_t{1} << 28) + static_cast<std::uint64_t>(offset);
            double a;
            double b;
            const std::uint64_t a_bits = high | (low & 0x1FFFFFFF);
            const std::uint64_t b_bits = high | other_low;
            std::memcpy(&a, &a_bits, sizeof a);
            std::memcpy(&b, &b_bits, sizeof b);
            const unsigned lanes = detail::lanes_near_single_midpoint(_mm_set_pd(b, a));
            EXPECT_EQ((lanes & 0x000Fu) != 0, near_single_midpoint(a, detail::kProductUnits))
                << offset;
            EXPECT_EQ((lanes & 0x0F00u) != 0, near_single_midpoint(b, detail::kProductUnits))
                << other_low;
        }
    }
}

#endif

}  // namespace
}  // namespace optcomb
