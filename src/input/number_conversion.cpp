// The floating, integer and number-prefix conversions of numeric text.
#include "input/number_conversion.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace optcomb {

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t text_extent(const char* text, std::size_t length) {
    const void* zero = std::memchr(text, 0, length);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : length;
}

bool ascii_equal_nocase(const char* p, const char* end, const char* word) {
    for (; *word; ++p, ++word) {
        if (p == end) return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

double convert_with_strtod(const char* p, const char* end) {
    std::string copy(p, end);
    return std::strtod(copy.c_str(), nullptr);
}

template <typename U>
U accumulate_radix(const char* p, const char* end, unsigned radix) {
    U value = 0;
    for (; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        if (digit >= radix) break;
        value = static_cast<U>(value * radix + digit);
    }
    return value;
}

template <typename U>
U scan_integer_bits(const char* text, std::size_t length) {
    const char* p = text;
    const char* end = text + text_extent(text, length);
    while (p < end && *p == ' ') ++p;
    if (p == end) return 0;
    if (end - p >= 2 && *p == '&') {
        switch (p[1]) {
            case 'B': case 'b': return accumulate_radix<U>(p + 2, end, 2);
            case 'H': case 'h': return accumulate_radix<U>(p + 2, end, 16);
            case 'O': case 'o': return accumulate_radix<U>(p + 2, end, 8);
            default: return accumulate_radix<U>(p + 1, end, 8);
        }
    }
    while (p < end && is_c_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    U value = accumulate_radix<U>(p, end, 10);
    return negative ? static_cast<U>(U{0} - value) : value;
}

}  // namespace

double scan_float_prefix(const char* text, std::size_t length) {
    const char* p = text;
    const char* end = text + text_extent(text, length);
    while (p < end && is_c_space(*p)) ++p;
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (ascii_equal_nocase(q, end, "nan")) {
        std::uint64_t bits = 0x7ff8000000000000ULL | (negative ? 0x8000000000000000ULL : 0);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return convert_with_strtod(p, end);
}

std::int32_t scan_integer_prefix32(const char* text, std::size_t length) {
    return static_cast<std::int32_t>(scan_integer_bits<std::uint32_t>(text, length));
}

std::int64_t scan_integer_prefix64(const char* text, std::size_t length) {
    return static_cast<std::int64_t>(scan_integer_bits<std::uint64_t>(text, length));
}

double parse_number_prefix(std::string_view text) {
    std::size_t n = text_extent(text.data(), text.size());
    std::size_t start = 0;
    while (start < n && text[start] == ' ') ++start;
    if (start == n) return 0;
    if (n - start >= 2 && text[start] == '&')
        return static_cast<double>(scan_integer_prefix64(text.data() + start, n - start));
    if (n - start >= 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X')) return 0;
    std::string copy(text.substr(start, n - start));
    for (char& c : copy) {
        if (c == 'd') c = 'e';
        else if (c == 'D') c = 'E';
    }
    return scan_float_prefix(copy.data(), copy.size());
}

}  // namespace optcomb
