// The complete floating conversion (hexadecimal form, words, long digit
// strings, overflow and underflow) and the number-prefix conversion.
#include "input/number_conversion.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace optcomb::detail {

namespace {

// Significant digits kept of a long decimal or hexadecimal mantissa.  Every
// midpoint between two neighbouring doubles has at most 767 significant
// decimal digits (15 hexadecimal ones), so once this many are kept, the
// digits cut off only matter as "zero or not": a nonzero remainder becomes
// one more digit 1, which keeps the value on the same side of every
// midpoint.
constexpr int kDecimalDigitsKept = 800;
constexpr int kHexDigitsKept = 32;

// Exponents beyond these limits give infinity or zero for any kept mantissa;
// clamping keeps the rebuilt text short.
constexpr std::int64_t kDecimalExponentLimit = 2000;
constexpr std::int64_t kBinaryExponentLimit = 20000;
constexpr std::int64_t kSaturation = std::int64_t{1} << 40;

// Reads the text from p to end, stopping at the zero byte, optionally with
// "d" and "D" read as "e" and "E".
struct Cursor {
    const char* p;
    const char* end;
    bool d_is_exponent;

    char peek(std::ptrdiff_t ahead = 0) const {
        if (end - p <= ahead) return '\0';
        const char c = p[ahead];
        if (d_is_exponent) {
            if (c == 'd') return 'e';
            if (c == 'D') return 'E';
        }
        return c;
    }
};

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_word(const Cursor& at, const char* word) {
    for (std::ptrdiff_t k = 0; word[k] != '\0'; ++k)
        if (lower_ascii(at.peek(k)) != word[k]) return false;
    return true;
}

double signed_value(double magnitude, bool negative) {
    return negative ? -magnitude : magnitude;
}

// An exponent written after the mantissa: the exponent letter, an optional
// sign and at least one decimal digit (otherwise the letter is not part of the
// number and the exponent is 0).  Saturates far beyond any useful range.
std::int64_t read_exponent(Cursor& at, char letter) {
    if (lower_ascii(at.peek()) != letter) return 0;
    std::ptrdiff_t k = 1;
    bool negative = false;
    if (at.peek(k) == '+' || at.peek(k) == '-') negative = at.peek(k++) == '-';
    if (!is_decimal_digit(at.peek(k))) return 0;
    std::int64_t e = 0;
    for (char c; is_decimal_digit(c = at.peek(k)); ++k)
        if (e < kSaturation) e = e * 10 + (c - '0');
    at.p += k;
    return negative ? -e : e;
}

std::int64_t clamp(std::int64_t v, std::int64_t limit) {
    return v > limit ? limit : (v < -limit ? -limit : v);
}

char* write_exponent(char* out, char letter, std::int64_t e) {
    *out++ = letter;
    return std::to_chars(out, out + 24, e).ptr;
}

// The digits of a mantissa, collected as an integer: at most `capacity`
// significant digits, the rest folded into one sticky digit, and the power
// of the radix that scales the kept digits back to the mantissa.
struct Mantissa {
    char digits[kDecimalDigitsKept + 1];
    int count = 0;
    bool any_digit = false;  // a digit was read, leading zeros included
    bool sticky = false;     // a nonzero digit was dropped
    std::int64_t scale = 0;  // in digits of the radix
};

template <typename IsDigit>
void read_mantissa(Cursor& at, Mantissa& m, int capacity, IsDigit is_digit) {
    while (at.peek() == '0') {
        ++at.p;
        m.any_digit = true;
    }
    for (char c; is_digit(c = at.peek()); ++at.p) {
        m.any_digit = true;
        if (m.count < capacity)
            m.digits[m.count++] = c;
        else {
            m.sticky |= c != '0';
            ++m.scale;
        }
    }
    if (at.peek() != '.') return;
    // The point belongs to the number only with a digit on either side.
    if (!m.any_digit && !is_digit(at.peek(1))) return;
    ++at.p;
    for (char c; is_digit(c = at.peek()); ++at.p) {
        m.any_digit = true;
        if (m.count == 0 && c == '0')
            --m.scale;
        else if (m.count < capacity) {
            m.digits[m.count++] = c;
            --m.scale;
        } else {
            m.sticky |= c != '0';
        }
    }
}

bool is_hex_digit(char c) {
    return radix_digit(c) < 16;
}

// The hexadecimal form after "0x": the kept digits scaled by a power of two.
double convert_hex(Cursor& at, bool negative) {
    Mantissa m;
    read_mantissa(at, m, kHexDigitsKept, is_hex_digit);
    if (!m.any_digit) return signed_value(0.0, negative);  // just the "0" before the x
    std::int64_t exponent = read_exponent(at, 'p');
    if (m.count == 0) return signed_value(0.0, negative);
    if (m.sticky) m.digits[m.count++] = '1', --m.scale;
    exponent = clamp(exponent + 4 * m.scale, kBinaryExponentLimit);
    char text[kHexDigitsKept + 1 + 32];
    std::memcpy(text, m.digits, static_cast<std::size_t>(m.count));
    char* last = write_exponent(text + m.count, 'p', exponent);
    double value = 0;
    if (std::from_chars(text, last, value, std::chars_format::hex).ec ==
        std::errc::result_out_of_range)
        value = exponent + 4 * m.count > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return signed_value(value, negative);
}

double convert_decimal(Cursor& at, bool negative) {
    Mantissa m;
    read_mantissa(at, m, kDecimalDigitsKept, is_decimal_digit);
    if (!m.any_digit) return 0.0;  // no number at all
    std::int64_t exponent = read_exponent(at, 'e');
    if (m.count == 0) return signed_value(0.0, negative);
    if (m.sticky) m.digits[m.count++] = '1', --m.scale;
    exponent = clamp(exponent + m.scale, kDecimalExponentLimit);
    char text[kDecimalDigitsKept + 1 + 32];
    std::memcpy(text, m.digits, static_cast<std::size_t>(m.count));
    char* last = write_exponent(text + m.count, 'e', exponent);
    double value = 0;
    if (std::from_chars(text, last, value, std::chars_format::scientific).ec ==
        std::errc::result_out_of_range)
        value = exponent + m.count > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return signed_value(value, negative);
}

}  // namespace

double convert_float_text(const char* p, const char* end, bool d_is_exponent) {
    Cursor at{p, end, d_is_exponent};
    while (is_c_space(at.peek())) ++at.p;
    bool negative = false;
    if (at.peek() == '+' || at.peek() == '-') negative = at.peek() == '-', ++at.p;
    const char first = lower_ascii(at.peek());
    if (first == 'i') {
        if (!starts_with_word(at, "inf")) return 0.0;
        return signed_value(std::numeric_limits<double>::infinity(), negative);
    }
    if (first == 'n') {
        if (!starts_with_word(at, "nan")) return 0.0;
        // The quiet NaN with only the highest fraction bit set.
        const std::uint64_t bits = 0x7ff8000000000000ULL | (negative ? 0x8000000000000000ULL : 0);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if (first == '0' && lower_ascii(at.peek(1)) == 'x') {
        at.p += 2;
        return convert_hex(at, negative);
    }
    return convert_decimal(at, negative);
}

}  // namespace optcomb::detail

namespace optcomb {

double parse_number_prefix(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ') ++p;
    if (p == end || *p == '\0') return 0.0;
    const bool two_characters = end - p >= 2 && p[1] != '\0';
    if (two_characters && *p == '&')
        return static_cast<double>(scan_integer_prefix64(p, static_cast<std::size_t>(end - p)));
    if (two_characters && *p == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0;
    return detail::convert_float_text(p, end, true);
}

}  // namespace optcomb
