// Number texts in the layout of "%.{P}g" (and "%lld") with the leading
// blank: the definition by the C library, the general layout of any
// precision, the out-of-line entries of the 7- and 16-digit layouts of
// number_layout.h, and integers.
#include "output/number_text.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "output/number_layout.h"

namespace optcomb {

std::size_t format_number_reference(double value, int precision, char* out) {
    char tmp[kNumberTextMax + 8];
    const int n = std::snprintf(tmp + 1, sizeof tmp - 1, "%.*g", precision, value);
    const char* text = tmp + 1;
    std::size_t len = static_cast<std::size_t>(n);
    if (text[0] != '-') {
        tmp[0] = ' ';
        text = tmp;
        ++len;
    }
    std::memcpy(out, text, len);
    return len;
}

namespace number_layout {

namespace {

inline std::size_t put_literal(char* out, bool negative, const char* text) {
    out[0] = negative ? '-' : ' ';
    const std::size_t n = std::strlen(text);
    std::memcpy(out + 1, text, n);
    return n + 1;
}

}  // namespace

// Zero, infinities, NaNs and the values the rounding refuses.
[[gnu::noinline, gnu::cold]] std::size_t special_text(double value, int precision, char* out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kInfBits = std::uint64_t{0x7ff} << 52;
    if (magnitude == 0) return put_literal(out, negative, "0");
    if (magnitude >= kInfBits)
        return put_literal(out, negative, magnitude == kInfBits ? "inf" : "nan");
    return format_number_reference(value, precision, out);
}

namespace {

// The "%.{P}g" layout of d * 10^(x - P + 1), 10^(P-1) <= d < 10^P, after the
// sign, character by character: plain notation for -4 <= x < P, exponent
// notation otherwise; trailing zeros dropped.  Returns the end of the text.
char* layout_general(char* p, std::uint64_t d, int precision, int x) {
    char digits[kMaxPrecision];
    for (int i = precision - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + d % 10);
        d /= 10;
    }
    int n = precision;  // without the trailing zeros
    while (n > 1 && digits[n - 1] == '0') --n;
    const auto put = [&p](const char* from, int count) {
        std::memcpy(p, from, static_cast<std::size_t>(count));
        p += count;
    };
    if (x >= -4 && x < precision) {
        if (x < 0) {
            put("0.000", 1 - x);  // "0." and -x-1 zeros
            put(digits, n);
        } else {
            put(digits, x + 1);  // all P digits are there, trailing zeros included
            if (n > x + 1) {
                *p++ = '.';
                put(digits + x + 1, n - x - 1);
            }
        }
        return p;
    }
    *p++ = digits[0];
    if (n > 1) {
        *p++ = '.';
        put(digits + 1, n - 1);
    }
    return put_exponent(p, x);
}

// round_to_digits<P> for P = 1 .. kMaxPrecision, by P - 1.
using Rounding = bool (*)(double, digits::Decimal&);
constexpr auto kRoundings = []<int... k>(std::integer_sequence<int, k...>) {
    return std::array<Rounding, sizeof...(k)>{&digits::round_to_digits<k + 1>...};
}
(std::make_integer_sequence<int, kMaxPrecision>());
static_assert(kMinPrecision == digits::kMinDigits && kMaxPrecision == digits::kMaxDigits);

// "%.{P}g" with the leading blank by the rounding of round_to_digits<P> and
// the layout of 7, of 16 or of any digits.
std::size_t rounded_text(double value, int precision, char* out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kInfBits = std::uint64_t{0x7ff} << 52;
    const double a = std::bit_cast<double>(magnitude);
    digits::Decimal dec;
    if (magnitude - 1 >= kInfBits - 1 ||
        !(precision == 16 ? digits::round_to_digits<16>(a, dec)
                          : kRoundings[static_cast<std::size_t>(precision - 1)](a, dec)))
        return special_text(value, precision, out);
    out[0] = (bits >> 63) != 0 ? '-' : ' ';
    char* const end = precision == 16  ? layout_16(out + 1, dec.digits, dec.exp10)
                      : precision == 7 ? layout_7(out + 1, digit_chars_7(dec.digits), dec.exp10)
                                       : layout_general(out + 1, dec.digits, precision, dec.exp10);
    return static_cast<std::size_t>(end - out);
}

}  // namespace

// Out of line: the quick path in front of it stays free of its registers.
[[gnu::noinline]] std::size_t double_text_rounded(double value, char* out) {
    return rounded_text(value, 16, out);
}

char* parts_text_one_by_one(std::uint32_t re_bits, std::uint32_t im_bits, char* p) {
    *p++ = ' ';
    p += text_7_digits(std::bit_cast<float>(re_bits), p);
    *p++ = ' ';
    return p + text_7_digits(std::bit_cast<float>(im_bits), p);
}

}  // namespace number_layout

std::size_t format_number(double value, int precision, char* out) {
    if (precision < kMinPrecision || precision > kMaxPrecision) [[unlikely]]
        std::abort();  // no text of that length fits
    if (precision == 16) return format_double(value, out);
    return number_layout::rounded_text(value, precision, out);
}

std::size_t format_single(float value, char* out) {
    return number_layout::text_7_digits(value, out);
}

std::size_t format_double(double value, char* out) {
    number_layout::StampHead head;
    return number_layout::double_text(value, out, head);
}

std::size_t format_result_line(double t, float re, float im, char* out) {
    number_layout::StampHead head;
    return number_layout::result_line(t, re, im, out, head);
}

std::size_t format_result_line(double t, float re, float im, char* out, LineDigits digits) {
    if (digits == LineDigits{}) return format_result_line(t, re, im, out);
    char* p = out + format_number(t, digits.stamp, out);
    *p++ = ' ';
    p += format_number(static_cast<double>(re), digits.part, p);
    *p++ = ' ';
    p += format_number(static_cast<double>(im), digits.part, p);
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<std::size_t>(p - out);
}

std::size_t format_int(std::int64_t value, char* out) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    out[0] = ' ';
    if (value < 0) {
        out[0] = '-';
        magnitude = 0 - magnitude;
    }
    // Digits from the right into a scratch area, then moved behind the sign.
    char buf[20];
    char* end = buf + sizeof buf;
    char* p = end;
    while (magnitude >= 100) {
        p -= 2;
        number_layout::put_pair(p, static_cast<unsigned>(magnitude % 100));
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        p -= 2;
        number_layout::put_pair(p, static_cast<unsigned>(magnitude));
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    const std::size_t n = static_cast<std::size_t>(end - p);
    std::memcpy(out + 1, p, n);
    return n + 1;
}

}  // namespace optcomb