// Conversion of numeric text: the floating conversion (correctly rounded, locale
// independent), the integer conversion (decimal, or "&" with a radix letter) and
// the number prefix of the "fc=" option.  Each reads its text only up to the
// first zero byte, never fails and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/decimal_fast_path.h"

namespace optcomb {

namespace detail {

// The complete floating conversion of the text from p (white space already
// skipped) to end; d_is_exponent also takes "d" and "D" as "e" and "E".
double convert_float_text(const char* p, const char* end, bool d_is_exponent);

inline unsigned radix_digit(char c) {
    const unsigned u = static_cast<unsigned char>(c);
    if (u - '0' < 10u) return u - '0';
    const unsigned lower = u | 0x20u;
    if (lower - 'a' < 6u) return lower - 'a' + 10;
    return 99;
}

template <typename U>
U accumulate_digits(const char* p, const char* end, unsigned radix) {
    U value = 0;
    for (; p < end; ++p) {
        const unsigned digit = radix_digit(*p);
        if (digit >= radix) break;
        value = static_cast<U>(value * radix + digit);
    }
    return value;
}

// The integer conversion in the unsigned register U: the bits of the signed
// two's-complement result.
template <typename U>
U scan_integer_bits(const char* text, std::size_t length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end && *p == ' ') ++p;
    if (p == end || *p == '\0') return 0;
    if (*p == '&' && end - p >= 2 && p[1] != '\0') {
        switch (p[1]) {
            case 'B':
            case 'b':
                return accumulate_digits<U>(p + 2, end, 2);
            case 'H':
            case 'h':
                return accumulate_digits<U>(p + 2, end, 16);
            case 'O':
            case 'o':
                return accumulate_digits<U>(p + 2, end, 8);
            default:
                return accumulate_digits<U>(p + 1, end, 8);
        }
    }
    while (p < end && is_c_space(*p)) ++p;
    bool negative = false;
    if (p < end) {
        negative = *p == '-';
        p += negative | (*p == '+');
    }
    U value = 0;
    unsigned d;
    while (p < end && (d = static_cast<unsigned char>(*p - '0')) < 10) {
        value = static_cast<U>(value * 10 + d);
        ++p;
    }
    return negative ? static_cast<U>(U{0} - value) : value;
}

}  // namespace detail

// The longest prefix of text that forms a floating-point number, correctly
// rounded to double precision (0 when there is none); strtod in the C locale.
inline double scan_float_prefix(const char* text, std::size_t length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end && detail::is_c_space(*p)) ++p;
    const char* digits = p;
    bool negative = false;
    if (digits < end) {
        negative = *digits == '-';
        digits += negative | (*digits == '+');
    }
    double value;
    if (detail::convert_plain_decimal(digits, end, negative, value)) return value;
    return detail::convert_float_text(p, end, false);
}

// The integer conversion in 32-bit or 64-bit two's-complement arithmetic.
inline std::int32_t scan_integer_prefix32(const char* text, std::size_t length) {
    return static_cast<std::int32_t>(detail::scan_integer_bits<std::uint32_t>(text, length));
}
inline std::int64_t scan_integer_prefix64(const char* text, std::size_t length) {
    return static_cast<std::int64_t>(detail::scan_integer_bits<std::uint64_t>(text, length));
}

// The number prefix of a text of any length (the value of the "fc=" option).
double parse_number_prefix(std::string_view text);

}  // namespace optcomb
