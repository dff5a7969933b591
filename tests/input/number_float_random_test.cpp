// The floating conversion against the C library's strtod (C locale) over
// millions of generated texts aimed at its edges: long mantissas, exponents at
// and beyond the exact powers of ten, midpoints between neighbouring doubles,
// subnormals, the overflow and underflow borders, hexadecimal forms, words
// and garbage.  Bit patterns are compared, NaN sign included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bit_patterns.h"
#include "input/number_conversion.h"
#include "input_fixture.h"

namespace optcomb {
namespace {

using testing::bits_of;
using testing::double_from_bits;

// Compares one text; the first few mismatches are reported in full.
struct Checker {
    long checked = 0;
    long mismatches = 0;

    void check(const std::string& text) {
        ++checked;
        const double want = std::strtod(text.c_str(), nullptr);
        const double got = scan_float_prefix(text.data(), text.size());
        if (bits_of(got) != bits_of(want) && ++mismatches <= 10)
            ADD_FAILURE() << "text \"" << text << "\": got " << std::hexfloat << got << ", strtod "
                          << want;
        check_number_prefix(text, want);
    }

    // The number-prefix conversion reads "d" as "e": with the exponent letters
    // (and hexadecimal digits) e and E turned into d and D, it must still give
    // strtod's value of the original text, unless the text begins with "&"
    // or "0x" after its blanks.
    void check_number_prefix(const std::string& text, double want) {
        if (text.find_first_of("dD") != std::string::npos) return;
        const std::size_t start = text.find_first_not_of(' ');
        if (start != std::string::npos && text[start] == '&') return;
        if (start != std::string::npos && text.size() - start >= 2 && text[start] == '0' &&
            (text[start + 1] == 'x' || text[start + 1] == 'X'))
            want = 0.0;
        std::string with_d = text;
        for (char& c : with_d) {
            if (c == 'e')
                c = 'd';
            else if (c == 'E')
                c = 'D';
        }
        const double got = parse_number_prefix(with_d);
        if (bits_of(got) != bits_of(want) && ++mismatches <= 10)
            ADD_FAILURE() << "number prefix \"" << with_d << "\": got " << std::hexfloat << got
                          << ", want " << want;
    }

    ~Checker() { EXPECT_EQ(mismatches, 0) << "of " << checked << " texts"; }
};

class Generator : public testing::RandomDraws {
   public:
    using RandomDraws::RandomDraws;
    char digit() { return static_cast<char>('0' + uniform(0, 9)); }
    void digits(std::string& s, int count) {
        for (int k = 0; k < count; ++k) s += digit();
    }
    char pick(const char* set) { return set[uniform(0, static_cast<int>(std::strlen(set)) - 1)]; }

    // Optional white space and sign in front of a number.
    void front(std::string& s) {
        if (chance(10)) {
            const int n = uniform(1, 3);
            for (int k = 0; k < n; ++k) s += pick(" \t\n\v\f\r");
        }
        if (chance(40)) s += pick("+-");
    }

    // Occasional text after the number, some of it looking like more number.
    void tail(std::string& s) {
        if (!chance(25)) return;
        const int n = uniform(1, 4);
        for (int k = 0; k < n; ++k) s += pick("0123456789.eE+-xXpP ,abc");
    }

    // A mantissa of mostly 15 to 19 significant digits, the point anywhere.
    void mantissa(std::string& s) {
        if (chance(30)) s.append(static_cast<std::size_t>(uniform(1, 4)), '0');
        int count = chance(70) ? uniform(15, 19) : uniform(1, 30);
        const int point = chance(80) ? uniform(0, count) : -1;
        if (chance(10))
            s += ".", s.append(static_cast<std::size_t>(uniform(1, 25)), '0'),
                count = uniform(1, 19);
        for (int k = 0; k < count; ++k) {
            if (k == point && s.find('.') == std::string::npos) s += '.';
            s += k == 0 ? static_cast<char>('1' + uniform(0, 8)) : digit();
        }
        if (chance(10)) s.append(static_cast<std::size_t>(uniform(1, 8)), '0');
    }

    // An exponent near the exact powers of ten, the range borders or far out.
    void exponent(std::string& s) {
        if (chance(15)) return;
        s += pick("eE");
        if (chance(50)) s += pick("+-");
        int e;
        switch (uniform(0, 4)) {
            case 0:
                e = uniform(0, 25);
                break;
            case 1:
                e = uniform(18, 40);
                break;
            case 2:
                e = uniform(290, 330);
                break;
            case 3:
                e = uniform(0, 400);
                break;
            default:
                e = uniform(320, 345);
                break;
        }
        if (chance(10)) s.append(static_cast<std::size_t>(uniform(1, 3)), '0');
        s += std::to_string(e);
    }
};

// Exact decimal text of a long double (every digit printed).
std::string exact_text(long double v) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, "%.800Le", v);
    return buf;
}

// The exact text cut to `digits` significant digits, exponent kept.
std::string cut_to(const std::string& exact, int digits) {
    const std::size_t e = exact.find('e');
    const std::size_t keep = static_cast<std::size_t>(digits) + 1;  // digits and the point
    if (keep >= e) return exact;
    return exact.substr(0, keep) + exact.substr(e);
}

TEST(FloatConversionAgainstStrtod, PlainDecimals) {
    Generator g(1);
    Checker c;
    for (int i = 0; i < 600000; ++i) {
        std::string s;
        g.front(s);
        g.mantissa(s);
        g.exponent(s);
        g.tail(s);
        c.check(s);
    }
}

TEST(FloatConversionAgainstStrtod, AroundExactIntegerLimit) {
    // Mantissas next to 2^53, where the quick path must hand over, scaled by
    // powers of ten at the limits of the exact ones.
    Generator g(2);
    Checker c;
    const std::int64_t limit = std::int64_t{1} << 53;
    for (std::int64_t w = limit - 300; w <= limit + 300; ++w) {
        for (int e : {-23, -22, -21, -1, 0, 1, 21, 22, 23, 37, 38}) {
            c.check(std::to_string(w) + "e" + std::to_string(e));
            const std::string digits = std::to_string(w);
            const std::size_t at = static_cast<std::size_t>(g.uniform(0, 16));
            c.check(digits.substr(0, at) + "." + digits.substr(at) + "e" + std::to_string(e));
        }
    }
    for (int i = 0; i < 100000; ++i) {
        // Small mantissas with exponents just above 22 stay exact when scaled.
        std::string s =
            std::to_string(g.uniform(1, 999999)) + "e" + std::to_string(g.uniform(20, 40));
        c.check(s);
        c.check(std::to_string(g.bits()));  // 19 and 20 digit integers
    }
}

TEST(FloatConversionAgainstStrtod, MidpointsBetweenDoubles) {
    // The midpoint of two neighbouring doubles is exact in long double; its
    // exact text is a tie, and its cuts and near neighbours fall on either side.
    Generator g(3);
    Checker c;
    for (int i = 0; i < 4000; ++i) {
        std::uint64_t b = g.bits() & 0x7fffffffffffffffULL;
        switch (g.uniform(0, 3)) {
            case 0:
                b &= 0x000fffffffffffffULL;
                break;  // subnormal
            case 1:
                b = (b & 0x000fffffffffffffULL) |
                    (static_cast<std::uint64_t>(1023 + g.uniform(40, 70)) << 52);
                break;
            case 2:
                b = (b & 0x000fffffffffffffULL) |
                    (static_cast<std::uint64_t>(2046 - g.uniform(0, 3)) << 52);
                break;
            default:
                break;
        }
        const double lo = double_from_bits(b);
        if (!std::isfinite(lo)) continue;
        const double hi = std::nextafter(lo, HUGE_VAL);
        const long double mid = (static_cast<long double>(lo) + static_cast<long double>(hi)) / 2;
        const std::string exact = exact_text(mid);
        c.check(exact);
        for (int digits : {16, 17, 18, 19, 20, 25, 40}) c.check(cut_to(exact, digits));
        const std::size_t e = exact.find('e');
        c.check(exact.substr(0, e) + "0000001" + exact.substr(e));
        c.check(exact_text(std::nextafter(mid, 0.0L)));
    }
}

TEST(FloatConversionAgainstStrtod, SubnormalsAndRangeBorders) {
    Generator g(4);
    Checker c;
    char buf[64];
    for (int i = 0; i < 120000; ++i) {
        const double v = double_from_bits(
            g.bits() & (g.chance(50) ? 0x000fffffffffffffULL : 0x00000000000fffffULL));
        std::snprintf(buf, sizeof buf, "%.*g", g.uniform(1, 25), v);
        c.check(buf);
        std::string border;
        g.front(border);
        switch (g.uniform(0, 3)) {
            case 0:
                border += "1.797693134862315";
                break;
            case 1:
                border += "2.47032822920623";
                break;
            case 2:
                border += "4.940656458412";
                break;
            default:
                border += "2.225073858507201";
                break;
        }
        g.digits(border, g.uniform(0, 8));
        border += (border.find("1.79") != std::string::npos) ? "e308"
                                                             : (g.chance(50) ? "e-324" : "e-308");
        c.check(border);
    }
}

TEST(FloatConversionAgainstStrtod, HexadecimalForms) {
    Generator g(5);
    Checker c;
    for (int i = 0; i < 200000; ++i) {
        std::string s;
        g.front(s);
        s += g.chance(50) ? "0x" : "0X";
        const int count = g.uniform(0, 40);
        const int point = g.chance(60) ? g.uniform(0, count) : -1;
        for (int k = 0; k < count; ++k) {
            if (k == point) s += '.';
            s += g.pick("0123456789abcdefABCDEF");
        }
        if (g.chance(75)) {
            s += g.pick("pP");
            if (g.chance(50)) s += g.pick("+-");
            s += std::to_string(g.chance(50) ? g.uniform(0, 60) : g.uniform(900, 1200));
        }
        g.tail(s);
        c.check(s);
    }
}

TEST(FloatConversionAgainstStrtod, WordsAndGarbage) {
    Generator g(6);
    Checker c;
    const char* words[] = {"inf", "infinity", "nan", "in", "infin", "na", "nax", "infinit"};
    for (int i = 0; i < 600000; ++i) {
        std::string s;
        if (g.chance(20)) {
            g.front(s);
            for (const char* p = words[g.uniform(0, 7)]; *p; ++p)
                s += g.chance(50) ? static_cast<char>(*p - 'a' + 'A') : *p;
            g.tail(s);
        } else {
            const int n = g.uniform(0, 14);
            for (int k = 0; k < n; ++k) s += g.pick("0123456789.eE+-xXpP \taAfFiInNtTyY,");
        }
        c.check(s);
    }
}

}  // namespace
}  // namespace optcomb
