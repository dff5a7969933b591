// The quick readings (whole plain lines as records, plain fields converted in
// one operation) against the character-by-character reading, over generated
// captures: realistic sample texts, texts at the edges of the quick forms,
// singles near the midpoint between two singles, and damaged lines.  Bit
// patterns are compared.  The separators and special bytes are drawn from the
// field byte table, so a byte that one reading knows and another does not is
// met here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "input/field_characters.h"
#include "input/record_reading.h"
#include "input/sample_file_reader.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::bits_of;

using testing::read_records;
using testing::Records;
using testing::ScratchDir;

// The separators of the field byte table, and every byte that is not plain.
constexpr ByteList kSeparators = bytes_where(is_separator);
constexpr ByteList kBlanks = bytes_where([](FieldByte b) { return b == FieldByte::blank; });
constexpr ByteList kNotPlain = bytes_where([](FieldByte b) { return !is_plain(b); });

class TextMaker : public testing::RandomDraws {
   public:
    using RandomDraws::RandomDraws;

    std::string printed(const char* format, double v) {
        char text[64];
        std::snprintf(text, sizeof text, format, v);
        return text;
    }

    // A single close to the midpoint between two neighbouring singles,
    // printed with 8 to 15 significant digits.
    std::string near_midpoint() {
        const float f = static_cast<float>((unit() * 2.0 - 1.0) * std::pow(10.0, uniform(-5, 4)));
        const double up = static_cast<double>(std::nextafter(f, INFINITY));
        const double mid = static_cast<double>(f) + (up - static_cast<double>(f)) / 2;
        char format[16];
        std::snprintf(format, sizeof format, "%%.%dg", uniform(8, 15));
        return printed(format, mid);
    }

    // A midpoint between two neighbouring singles written exactly, with a point
    // and at most 15 characters ("8388608.5", "-16777217.00", "1048576.03125"):
    // the product by a tenth is inexact, so only the division may decide.
    std::string single_midpoint() {
        const int k = uniform(17, 30);  // the single lies in [2^k, 2^(k + 1))
        const double ulp = std::ldexp(1.0, k - 23);
        const double single = std::ldexp(1.0, k) + ulp * uniform(0, (1 << 23) - 1);
        const double mid = single + ulp / 2;
        const int needed = k >= 24 ? 0 : 24 - k;  // binary digits behind the point
        char format[16];
        std::snprintf(format, sizeof format, "%%.%df",
                      needed == 0 ? uniform(1, 2) : needed + uniform(0, 1));
        std::string text = printed(format, chance(50) ? -mid : mid);
        return text.size() <= 15 ? text : printed("%.1f", mid);
    }

    char any_of(const ByteList& list) {
        return static_cast<char>(list.bytes[uniform(0, static_cast<int>(list.count) - 1)]);
    }

    // A sample value as capture tools write it, or a text at the edges; now
    // and then a byte that is not plain stands in it.
    std::string value() {
        std::string text = plain_value();
        if (chance(3))
            text.insert(static_cast<std::size_t>(uniform(0, static_cast<int>(text.size()))), 1,
                        any_of(kNotPlain));
        return text;
    }

    std::string plain_value() {
        const double u = unit() * 2.0 - 1.0;
        switch (uniform(0, 16)) {
            case 0:
            case 1:
            case 2:
            case 3:
                return printed("%.7g", u);
            case 4:
                return printed("%.7g", u * 1e-5);  // exponent form
            case 5:
                return printed("%.9f", u * 0.01);
            case 6:
                return printed("%.15g", u * std::pow(10.0, uniform(-3, 15)));
            case 7:
                return printed("%.17g", u * std::pow(10.0, uniform(-3, 3)));  // 16+ characters
            case 8:
                return std::to_string(static_cast<long long>(u * std::pow(10.0, uniform(0, 18))));
            case 9:
            case 15:
                return near_midpoint();
            case 10:
                return chance(50) ? "-0" : (chance(50) ? "-0.0" : "0.");
            case 11:
                return printed("%.6e", u * std::pow(10.0, uniform(-30, 30)));
            case 12: {
                // 14 to 16 characters of digits with a point somewhere.
                std::string s = chance(30) ? "-" : "";
                const int digits = uniform(13, 16);
                const int point = uniform(0, digits);
                for (int k = 0; k < digits; ++k) {
                    if (k == point) s += '.';
                    s += static_cast<char>('0' + uniform(0, 9));
                }
                return s;
            }
            case 13:
                return printed("%.7g", u) + (chance(50) ? "d" : "e") +
                       std::to_string(uniform(-3, 3));
            case 14: {
                const char* odd[] = {"+1.5", ".5",  "-.5",  "5.",   "1.2.3",  "-",
                                     ".",    "1-2", "1e",   "1e+5", "&H1F",   "\"2.5\"",
                                     "abc",  "1/2", "0x10", "--1",  "1e-400", "123456789012345678"};
                return odd[uniform(0, static_cast<int>(sizeof odd / sizeof odd[0]) - 1)];
            }
            default:
                return printed("%.7g", u * 1000.0);
        }
    }

    // A separator between two fields of a line: mostly one blank, else any
    // separator of the table with blanks around it now and then.
    std::string separator() {
        if (chance(94)) return " ";
        std::string s;
        if (chance(40)) s += any_of(kBlanks);
        s += any_of(kSeparators);
        if (chance(40)) s += any_of(kBlanks);
        return s;
    }

    // A capture line of 2m + 1 fields, sometimes damaged.
    std::string line(int m, std::int64_t i) {
        std::string s = chance(90) ? printed("%.16g", static_cast<double>(i) * 0.000125) : value();
        int fields = 2 * m;
        if (chance(3)) fields += chance(50) ? 1 : -1;
        for (int k = 0; k < fields; ++k) s += separator() + value();
        if (chance(2)) s += " ";
        if (chance(2)) s = " " + s;
        if (chance(1)) s.clear();
        s += chance(3) ? "\r\n" : "\n";
        return s;
    }
};

// Reports the first few differing values of one kind.
template <typename T>
void expect_same(const std::vector<T>& quick, const std::vector<T>& exact, const char* what,
                 int round) {
    int reported = 0;
    for (std::size_t k = 0; k < quick.size(); ++k) {
        if (bits_of(quick[k]) != bits_of(exact[k]) && ++reported <= 5)
            ADD_FAILURE() << what << "[" << k << "] round " << round << ": quick " << quick[k]
                          << ", exact " << exact[k];
    }
}

TEST(QuickReading, RecordsMatchTheExactReadingOnGeneratedCaptures) {
    ScratchDir dir;
    TextMaker make(20261222);
    for (int round = 0; round < 100; ++round) {
        const int m = make.uniform(1, 9);
        const std::int32_t n = make.uniform(50, 400);
        // Most captures start late, where one time stamp in ten has 16 or 17
        // digits ("625.0002500000001").
        const std::int64_t start = make.chance(20) ? 0 : make.uniform(0, 10000000);
        std::string text;
        for (std::int32_t i = 0; i < n; ++i) text += make.line(m, start + i);
        if (make.chance(30)) text.pop_back();  // no line end at the end
        const std::string path = dir.write("capture.txt", text);
        const double fc = make.chance(50) ? 0.0 : 1000.0;
        const Records exact = read_records(path, n, m, fc, true, kInputChunkSize);
        // Small chunks put the end of the buffer inside lines and fields.
        const std::size_t chunk =
            round % 3 == 0 ? kInputChunkSize : static_cast<std::size_t>(make.uniform(1, 300));
        // Every other round keeps to the baseline instructions.
        allow_wide_record_reading(round % 2 == 0);
        const Records quick = read_records(path, n, m, fc, false, chunk);
        allow_wide_record_reading(true);
        EXPECT_EQ(quick.begun, exact.begun) << "round " << round;
        expect_same(quick.t, exact.t, "t", round);
        expect_same(quick.re, exact.re, "re", round);
        expect_same(quick.im, exact.im, "im", round);
    }
}

// Samples that are exact midpoints between two singles, in pairs as the
// record reading converts them and one by one.
TEST(QuickReading, SingleMidpointsMatchTheExactReading) {
    ScratchDir dir;
    TextMaker make(31);
    for (int round = 0; round < 20; ++round) {
        const int m = make.uniform(1, 4);
        const std::int32_t n = 500;
        std::string text;
        for (std::int32_t i = 0; i < n; ++i) {
            text += std::to_string(i);
            for (int k = 0; k < 2 * m; ++k) {
                text += ' ';
                text += make.chance(80) ? make.single_midpoint() : make.value();
            }
            text += "\n";
        }
        const std::string path = dir.write("midpoints.txt", text);
        const Records exact = read_records(path, n, m, 0.0, true, kInputChunkSize);
        allow_wide_record_reading(round % 2 == 0);
        const Records quick = read_records(path, n, m, 0.0, false, kInputChunkSize);
        allow_wide_record_reading(true);
        EXPECT_EQ(quick.begun, exact.begun) << "round " << round;
        expect_same(quick.re, exact.re, "re", round);
        expect_same(quick.im, exact.im, "im", round);
    }
}

// Fields with generated separators, read alternately as double and as single:
// the quick field reading and its single rounding on their own.
TEST(QuickReading, FieldsMatchTheExactReadingOnGeneratedTexts) {
    ScratchDir dir;
    TextMaker make(7);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        const int count = 3000;
        for (int k = 0; k < count; ++k) {
            const int pick = make.uniform(1, 100);
            text += (pick <= 40   ? make.near_midpoint()
                     : pick <= 60 ? make.single_midpoint()
                                  : make.value()) +
                    make.separator();
        }
        const std::string path = dir.write("fields.txt", text);
        InputTextFile quick;
        InputTextFile exact;
        ASSERT_EQ(open_text_input(quick, path), 0);
        ASSERT_EQ(open_text_input(exact, path), 0);
        exact.exact_fields = true;
        // Separators within values and runs of them make more fields than
        // values: read until the exact reading has met the end, and twice more.
        int reported = 0;
        int after_end = 0;
        for (int k = 0; after_end < 2 && k < 4 * count; ++k) {
            if (at_end_of_input(exact)) ++after_end;
            const bool same =
                k % 3 == 0 ? bits_of(read_double_field(quick)) == bits_of(read_double_field(exact))
                           : bits_of(read_single_field(quick)) == bits_of(read_single_field(exact));
            if (!same && ++reported <= 5) ADD_FAILURE() << "round " << round << " field " << k;
        }
        EXPECT_TRUE(at_end_of_input(quick));
        close_text_input(quick);
        close_text_input(exact);
    }
}

}  // namespace
}  // namespace optcomb
