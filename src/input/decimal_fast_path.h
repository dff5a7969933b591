// The quick conversion of a plain decimal number ("-0.001234567", "1.5e-05",
// "12345"): at most 19 digits and a small decimal exponent, exact in one
// correctly rounded double-precision multiplication or division.
#pragma once

#include <cstdint>
#include <cstring>

namespace optcomb::detail {

// White space of the C locale: blank, tab, LF, VT, FF, CR.
inline bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_decimal_digit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// The powers of ten that are exact in double precision.
inline constexpr double kExactPowerOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Largest integer up to which every integer is exact in double precision.
inline constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;

// w 10^e in one correctly rounded operation, where one is enough: w at most
// 2^53, so exact in double precision, and 10^|e| exact (|e| at most 22), so
// that one multiplication or division of exact operands is the correctly
// rounded result.  False otherwise, value left alone.
inline bool decimal_in_one_rounding(std::uint64_t w, long e, double& value) {
    if (w > kExactIntegerLimit || e < -22 || e > 22) return false;
    const double v = static_cast<double>(static_cast<std::int64_t>(w));
    value = e < 0 ? v / kExactPowerOfTen[-e] : v * kExactPowerOfTen[e];
    return true;
}

// Appends the run of digits at p to w (wrapping beyond 19 digits, which the
// caller rejects) and returns how many there were.
inline long take_digits(const char*& p, const char* end, std::uint64_t& w) {
    const char* run = p;
    unsigned d;
    while (p < end && (d = static_cast<unsigned char>(*p - '0')) < 10) {
        w = w * 10 + d;
        ++p;
    }
    return p - run;
}

// The number that starts at p (after white space and sign) when it is a plain
// decimal that converts exactly: digits with an optional point and fraction
// and an optional exponent, at most 19 digits after the leading zeros of the
// integer part, forming an integer w of at most 2^53, and a decimal exponent
// e within [-22, 22] (or a little above, when w * 10^(e-22) is still exact).
// Then value = w * 10^e or w / 10^-e is one rounding, which is the correctly
// rounded result.  Anything else (no digits, more digits, a larger exponent,
// the hexadecimal form) returns false and leaves value alone.  Reading stops
// at end or at any other character, the zero byte included.
inline bool convert_plain_decimal(const char* p, const char* end, bool negative, double& value) {
    if (end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x') return false;  // hexadecimal form
    const char* first = p;
    while (p < end && *p == '0') ++p;
    std::uint64_t w = 0;
    long digits = take_digits(p, end, w);
    bool any_digit = p != first;
    long exponent = 0;
    if (p < end && *p == '.') {
        ++p;
        const long fraction = take_digits(p, end, w);
        digits += fraction;
        exponent = -fraction;
        any_digit |= fraction != 0;
    }
    if (!any_digit || digits > 19) return false;
    if (p < end && (*p | 0x20) == 'e') {
        const char* q = p + 1;
        bool exp_negative = false;
        if (q < end && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
        std::uint64_t e = 0;
        const long count = take_digits(q, end, e);
        if (count > 4) return false;
        const long signed_e = static_cast<long>(e);
        exponent += exp_negative ? -signed_e : signed_e;
    }
    double v = 0.0;
    if (w != 0 && !decimal_in_one_rounding(w, exponent, v)) {
        // w * 10^(e-22) may still be an exact integer up to 2^53.
        if (w > kExactIntegerLimit || exponent < 0 || exponent > 22 + 15) return false;
        std::uint64_t scaled = w;
        for (long k = exponent - 22; k > 0; --k) {
            if (scaled > kExactIntegerLimit / 10) return false;
            scaled *= 10;
        }
        v = static_cast<double>(scaled) * kExactPowerOfTen[22];
    }
    // The sign as a bit, not a branch: signs of sample values are random.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits |= static_cast<std::uint64_t>(negative) << 63;
    std::memcpy(&value, &bits, sizeof bits);
    return true;
}

}  // namespace optcomb::detail
