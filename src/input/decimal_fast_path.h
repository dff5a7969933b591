// The quick conversion of a plain decimal number ("-0.001234567", "1.5e-05",
// "12345"): at most 19 significant digits and a small decimal exponent, exact
// in one correctly rounded double-precision multiplication or division.
#pragma once

#include <cstdint>

namespace optcomb::detail {

// White space of the C locale: blank, tab, LF, VT, FF, CR.
inline bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool is_decimal_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The powers of ten that are exact in double precision.
inline constexpr double kExactPowerOfTen[23] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Largest integer below which every integer is exact in double precision.
inline constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;

// The number that starts at p (after white space and sign) when it is a plain
// decimal that converts exactly: digits with an optional point and fraction
// and an optional exponent, the significant digits forming an integer w of at
// most 2^53 and the decimal exponent e within [-22, 22] (or a little above,
// when w * 10^(e-22) is still exact).  Then value = w * 10^e or w / 10^-e is
// one rounding, which is the correctly rounded result.  Anything else (no
// digits, more than 19 significant digits, a larger exponent) returns false
// and leaves value alone.  Reading stops at end or at any other character,
// the zero byte included.
inline bool convert_plain_decimal(const char* p, const char* end, bool negative, double& value) {
    std::uint64_t w = 0;
    int significant = 0;  // digits in w, counted from the first nonzero one
    int exponent = 0;
    bool any_digit = false;
    if (end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x') return false;  // hexadecimal form
    while (p < end && *p == '0') {
        ++p;
        any_digit = true;
    }
    while (p < end && is_decimal_digit(*p)) {
        if (++significant > 19) return false;
        w = w * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        any_digit = true;
    }
    if (p < end && *p == '.') {
        ++p;
        if (w == 0) {
            while (p < end && *p == '0') {
                ++p;
                --exponent;
                any_digit = true;
            }
        }
        while (p < end && is_decimal_digit(*p)) {
            if (++significant > 19) return false;
            w = w * 10 + static_cast<unsigned>(*p - '0');
            --exponent;
            ++p;
            any_digit = true;
        }
    }
    if (!any_digit) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool exp_negative = false;
        if (q < end && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
        if (q < end && is_decimal_digit(*q)) {
            int e = 0;
            int count = 0;
            while (q < end && is_decimal_digit(*q)) {
                if (++count > 4) return false;
                e = e * 10 + (*q - '0');
                ++q;
            }
            exponent += exp_negative ? -e : e;
        }
    }
    double v;
    if (w == 0) {
        v = 0.0;
    } else {
        if (w > kExactIntegerLimit) return false;
        v = static_cast<double>(w);
        if (exponent < 0) {
            if (exponent < -22) return false;
            v = v / kExactPowerOfTen[-exponent];
        } else if (exponent <= 22) {
            v = v * kExactPowerOfTen[exponent];
        } else {
            // w * 10^(e-22) may still be an exact integer below 2^53.
            if (exponent > 22 + 15) return false;
            std::uint64_t scaled = w;
            for (int k = exponent - 22; k > 0; --k) {
                if (scaled > kExactIntegerLimit / 10) return false;
                scaled *= 10;
            }
            v = static_cast<double>(scaled) * kExactPowerOfTen[22];
        }
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace optcomb::detail
