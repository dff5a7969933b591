// Number texts in the layout of "%.7g" / "%.16g" (and "%lld") with the
// leading blank: the out-of-line entries of number_layout.h, its fallback to
// the C library at halfway points, and integers.
#include "output/number_text.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "output/number_layout.h"

namespace optcomb {

namespace number_layout {

namespace {

// The library's conversion, with the leading blank: for the refused values.
std::size_t library_text(double value, int precision, char* out) {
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
    return library_text(value, precision, out);
}

std::size_t double_text_rounded(double value, char* out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kInfBits = std::uint64_t{0x7ff} << 52;
    digits::Decimal dec;
    if (magnitude - 1 >= kInfBits - 1 ||
        !digits::round_to_digits<16>(std::bit_cast<double>(magnitude), dec))
        return special_text(value, 16, out);
    out[0] = (bits >> 63) != 0 ? '-' : ' ';
    return static_cast<std::size_t>(layout_16(out + 1, dec.digits, dec.exp10) - out);
}

char* parts_text_one_by_one(std::uint32_t re_bits, std::uint32_t im_bits, char* p) {
    *p++ = ' ';
    p += text_7_digits(std::bit_cast<float>(re_bits), p);
    *p++ = ' ';
    return p + text_7_digits(std::bit_cast<float>(im_bits), p);
}

}  // namespace number_layout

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