// What every byte value means to the readings of a sample file, pinned byte
// by byte: small texts built around the byte, read by the field scanner, by
// the quick field and record readings and by the first pass's field count,
// against the meaning of each byte written out here on its own (the readers
// share one byte table, so a test that draws its bytes from that table
// follows any change to it).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "input/capture.h"
#include "input/field_scanner.h"
#include "input/input_text_file.h"
#include "input/record_reading.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::Field;
using testing::ScratchDir;

// The meaning of a byte in a sample file.
enum class Meaning {
    blank,            // a blank or a tab
    comma,            //
    line_feed,        //
    carriage_return,  //
    quote,            // the double quote
    float_mark,       // ".", "e", "E"
    exponent_letter,  // "d", "D": stored as "e", "E"
    ampersand,        //
    text,             // every other byte, digits, signs and the zero byte among them
};

Meaning meaning_of(unsigned char b) {
    switch (b) {
        case ' ':
        case '\t':
            return Meaning::blank;
        case ',':
            return Meaning::comma;
        case '\n':
            return Meaning::line_feed;
        case '\r':
            return Meaning::carriage_return;
        case '"':
            return Meaning::quote;
        case '.':
        case 'e':
        case 'E':
            return Meaning::float_mark;
        case 'd':
        case 'D':
            return Meaning::exponent_letter;
        case '&':
            return Meaning::ampersand;
        default:
            return Meaning::text;
    }
}

// Texts around the byte, written with "b" where the byte stands: between
// digits, doubled, doubled before a line end (CR CR LF reaches the scanner as
// CR LF), inside quotes, after an ampersand and at the start of a field.
constexpr const char* kPatterns[] = {"1b2b3", "1bb2", "1bb\n2", "\"1b2\"", "&1b", "b1e"};
constexpr std::size_t kPatternCount = std::size(kPatterns);

// The fields the scanner takes from each pattern, by the meaning of its
// byte: "|" parts the fields, "~" ends a floating one (float_marker set),
// "b" is the byte and "x" the letter an exponent letter is stored as.
struct FieldsByMeaning {
    Meaning meaning;
    const char* fields[kPatternCount];
};

constexpr FieldsByMeaning kExpected[] = {
    {Meaning::blank, {"1|2|3", "1|2", "1|2", "1b2", "&1", "1e~"}},
    {Meaning::comma, {"1|2|3", "1||2", "1|||2", "1b2", "&1", "|1e~"}},
    {Meaning::line_feed, {"1|2|3", "1||2", "1|||2", "1|2\"", "&1", "|1e~"}},
    {Meaning::carriage_return, {"1|2|3", "1||2", "1|2", "1|2\"", "&1", "|1e~"}},
    {Meaning::quote, {"1\"2\"3", "1\"\"2", "1\"\"|2", "12\"", "&1\"", "1e~"}},
    {Meaning::float_mark, {"1b2b3~", "1bb2~", "1bb~|2", "1b2~", "&1b", "b1e~"}},
    {Meaning::exponent_letter, {"1x2x3~", "1xx2~", "1xx~|2", "1x2~", "&1b", "x1e~"}},
    {Meaning::ampersand, {"1b2b3", "1bb2", "1bb|2", "1b2", "&1b", "b1e"}},
    {Meaning::text, {"1b2b3", "1bb2", "1bb|2", "1b2", "&1b", "b1e~"}},
};

std::string with_byte(const char* pattern, unsigned char b) {
    std::string text;
    for (const char* p = pattern; *p != 0; ++p) text += *p == 'b' ? static_cast<char>(b) : *p;
    return text;
}

std::vector<Field> expected_fields(std::size_t pattern, unsigned char b) {
    const char* notation = nullptr;
    for (const FieldsByMeaning& row : kExpected)
        if (row.meaning == meaning_of(b)) notation = row.fields[pattern];
    const char stored_letter = b == 'd' ? 'e' : 'E';
    std::vector<Field> fields(1);
    for (const char* p = notation; *p != 0; ++p) {
        if (*p == '|')
            fields.emplace_back();
        else if (*p == '~')
            fields.back().float_marker = true;
        else
            fields.back().text += *p == 'b' ? static_cast<char>(b) : *p == 'x' ? stored_letter : *p;
    }
    return fields;
}

std::string byte_name(unsigned b) {
    char text[16];
    std::snprintf(text, sizeof text, "byte %#04x", b);
    return text;
}

// The texts are small: a small chunk spares the tests the default buffer's
// megabyte at every opening.
constexpr std::size_t kChunk = 4096;

std::vector<Field> fields_of(const std::string& path, bool exact) {
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, path, kChunk), 0);
    file.exact_fields = exact;
    std::vector<Field> fields = testing::scan_all_fields(file);
    close_text_input(file);
    return fields;
}

// Every value read from the file by read(file) up to its end, and one more.
template <class Value>
std::vector<Value> values_of(const std::string& path, Value (*read)(InputTextFile&)) {
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, path, kChunk), 0);
    std::vector<Value> values;
    while (!at_end_of_input(file)) values.push_back(read(file));
    values.push_back(read(file));
    close_text_input(file);
    return values;
}

template <class Value>
bool same_bits(const std::vector<Value>& a, const std::vector<Value>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Value)) == 0;
}

// Each pattern gives its fields to the scanner with and without its quick
// path for plain runs, and the quick readings of single fields give the
// values of the full ones.
TEST(FieldBytes, EveryByteGivesTheFieldsOfItsMeaning) {
    ScratchDir dir;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(byte_name(b));
        for (std::size_t k = 0; k < kPatternCount; ++k) {
            const std::string text = with_byte(kPatterns[k], static_cast<unsigned char>(b));
            SCOPED_TRACE(testing::name_of(kPatterns[k]));
            const std::string path = dir.write("fields.txt", text);
            const std::vector<Field> expected = expected_fields(k, static_cast<unsigned char>(b));
            EXPECT_EQ(fields_of(path, true), expected);
            EXPECT_EQ(fields_of(path, false), expected);
            EXPECT_TRUE(same_bits(values_of<double>(path, read_double_field),
                                  values_of<double>(path, detail::read_double_field_full)));
            EXPECT_TRUE(same_bits(values_of<float>(path, read_single_field),
                                  values_of<float>(path, detail::read_single_field_full)));
        }
    }
}

// The value of the first field of "1b2b3".
double first_value(unsigned char b) {
    switch (meaning_of(b)) {
        case Meaning::float_mark:
        case Meaning::exponent_letter:
            return b == '.' ? 1.2 : 100.0;
        case Meaning::text:
            return b >= '0' && b <= '9' ? 10203.0 + (b - '0') * 1010.0 : 1.0;
        default:
            return 1.0;
    }
}

bool parts_fields(unsigned char b) {
    const Meaning m = meaning_of(b);
    return m == Meaning::blank || m == Meaning::comma || m == Meaning::line_feed ||
           m == Meaning::carriage_return;
}

// "1b2b3" among plain lines of one channel, read as records by the quick
// line readings (wide and baseline instructions) and field by field: the
// record of "1 2 3" where the byte parts fields, else the field's value as
// the time stamp and the next line's fields drawn into the record.
TEST(FieldBytes, EveryByteGivesTheRecordsOfItsMeaning) {
    ScratchDir dir;
    const std::string plain = "0.5 0.25 -0.125\n";
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(byte_name(b));
        const unsigned char byte = static_cast<unsigned char>(b);
        const std::string path = dir.write(
            "records.txt", plain + with_byte("1b2b3", byte) + "\n" + plain + plain + plain);
        const testing::Records exact = testing::read_records(path, 5, 1, 0.0, true, kChunk);
        ASSERT_EQ(exact.begun, 5);
        EXPECT_EQ(exact.t[1], first_value(byte));
        if (parts_fields(byte)) {
            EXPECT_EQ(exact.re[1], 2.0f);
            EXPECT_EQ(exact.im[1], 3.0f);
        } else {
            EXPECT_EQ(exact.re[1], 0.5f);
            EXPECT_EQ(exact.im[1], 0.25f);
        }
        for (bool wide : {true, false}) {
            allow_wide_record_reading(wide);
            const testing::Records quick = testing::read_records(path, 5, 1, 0.0, false, kChunk);
            allow_wide_record_reading(true);
            EXPECT_EQ(quick.begun, exact.begun);
            EXPECT_TRUE(same_bits(quick.t, exact.t)) << "wide " << wide;
            EXPECT_TRUE(same_bits(quick.re, exact.re)) << "wide " << wide;
            EXPECT_TRUE(same_bits(quick.im, exact.im)) << "wide " << wide;
        }
    }
}

// The first pass: only the space parts the first line's fields (M = 2 of
// five fields), and only the LF ends a line.
TEST(FieldBytes, OnlyTheSpacePartsTheFirstLinesFields) {
    ScratchDir dir;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(byte_name(b));
        const unsigned char byte = static_cast<unsigned char>(b);
        const std::string path =
            dir.write("count.txt", with_byte("1b2b3b4b5", byte) + "\n0 0 0 0 0\n");
        const CaptureReading capture = open_capture(path, 0.0);
        EXPECT_EQ(capture.channel_count, byte == ' ' ? 2 : 0);
        EXPECT_EQ(capture.sample_count, byte == '\n' ? 6 : 2);
    }
}

}  // namespace
}  // namespace optcomb
