// Number texts in the layout of "%.7g" / "%.16g" (and "%lld") with the
// leading blank.  The digits come from integer rounding (decimal_digits.h);
// the few values it refuses, at halfway points, go to the C library.
#include "output/number_text.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "output/decimal_digits.h"

namespace optcomb {

namespace {

// "00" "01" ... "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_pair(char* out, unsigned n) { std::memcpy(out, kPairs + 2 * n, 2); }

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

// The layout below handles a number's characters as integers whose byte i
// is the i-th character in memory; that is the order of little-endian platforms.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t kZeroChars = 0x3030303030303030ull;

// The 8 decimal digits of n < 10^8 as byte values, the first digit in the
// top byte: three rounds of splitting every lane into quotient and remainder.
inline std::uint64_t digit_bytes(std::uint32_t n) {
    const std::uint64_t abcd_efgh = n + (0x100000000ull - 10000) * ((std::uint64_t{n} * 0x68db8bb) >> 40);
    const std::uint64_t ab_cd_ef_gh = abcd_efgh + (0x10000 - 100) * (((abcd_efgh * 0x147b) >> 19) & 0x7f0000007full);
    return ab_cd_ef_gh + (0x100 - 10) * (((ab_cd_ef_gh * 0x67) >> 10) & 0xf000f000f000full);
}

// The P digit characters of d (10^(P-1) <= d < 10^P) in memory order, and
// how many are left once trailing zeros are dropped.
template <int P>
struct DigitChars {
    using Word = std::conditional_t<P <= 8, std::uint64_t, digits::Uint128>;
    Word chars;
    int significant;
};

inline DigitChars<7> digit_chars_7(std::uint64_t d) {
    const std::uint64_t bytes = digit_bytes(static_cast<std::uint32_t>(d));  // top byte: a leading 0
    return {(__builtin_bswap64(bytes) | kZeroChars) >> 8, 7 - std::countr_zero(bytes) / 8};
}

inline DigitChars<16> digit_chars_16(std::uint64_t d) {
    const std::uint64_t hi = digit_bytes(static_cast<std::uint32_t>(d / 100000000));
    const std::uint64_t lo = digit_bytes(static_cast<std::uint32_t>(d % 100000000));
    const int zeros = lo != 0 ? std::countr_zero(lo) / 8 : 8 + std::countr_zero(hi) / 8;
    const digits::Uint128 chars = (__builtin_bswap64(hi) | kZeroChars) |
                                  (static_cast<digits::Uint128>(__builtin_bswap64(lo) | kZeroChars) << 64);
    return {chars, 16 - zeros};
}

// Stores the characters (all of the word, whatever lies behind the text).
template <class Word>
inline void store(char* p, Word chars) {
    std::memcpy(p, &chars, sizeof chars);
}

// Stores the characters with a "." inserted after the first `at` of them
// (0 < at < number of digits).
template <class Word>
inline void store_with_point(char* p, Word chars, int at) {
    const Word low = chars & ((Word{1} << (8 * at)) - 1);
    store(p, low | (Word{'.'} << (8 * at)) | ((chars - low) << 8));
    // A full 16-digit word loses its last character to the point.
    if constexpr (sizeof(Word) == 16) p[16] = static_cast<char>(chars >> 120);
}

// The "%g" layout of d * 10^(x - P + 1), 10^(P-1) <= d < 10^P: plain notation
// for -4 <= x < P, exponent notation otherwise; trailing zeros dropped.
template <int P>
std::size_t layout(char* out, bool negative, std::uint64_t d, int x) {
    static_assert(P == 7 || P == 16);
    DigitChars<P> digits;
    if constexpr (P == 7)
        digits = digit_chars_7(d);
    else
        digits = digit_chars_16(d);
    const int n = digits.significant;

    char* p = out;
    *p++ = negative ? '-' : ' ';
    if (x >= -4 && x < P) {
        if (x >= 0) {
            const int whole = x + 1;
            if (n > whole) {
                store_with_point(p, digits.chars, whole);
                p += n + 1;
            } else {
                store(p, digits.chars);
                p += whole;
            }
        } else {
            std::memcpy(p, "0.000000", 8);  // "0." and -x-1 zeros
            p += 1 - x;
            store(p, digits.chars);
            p += n;
        }
        return static_cast<std::size_t>(p - out);
    }
    if (n > 1) {
        store_with_point(p, digits.chars, 1);
        p += n + 1;
    } else {
        *p++ = static_cast<char>(digits.chars);
    }
    unsigned ax = static_cast<unsigned>(x < 0 ? -x : x);
    p[0] = 'e';
    p[1] = x < 0 ? '-' : '+';
    p += 2;
    if (ax >= 100) {
        *p++ = static_cast<char>('0' + ax / 100);
        ax %= 100;
    }
    put_pair(p, ax);
    return static_cast<std::size_t>(p + 2 - out);
}

template <int P>
std::size_t format_general(double value, char* out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kInfBits = std::uint64_t{0x7ff} << 52;
    if (magnitude == 0) return put_literal(out, negative, "0");
    if (magnitude >= kInfBits) return put_literal(out, negative, magnitude == kInfBits ? "inf" : "nan");

    digits::Decimal dec;
    if (!digits::round_to_digits<P>(std::bit_cast<double>(magnitude), dec)) return library_text(value, P, out);
    return layout<P>(out, negative, dec.digits, dec.exp10);
}

}  // namespace

std::size_t format_single(float value, char* out) { return format_general<7>(static_cast<double>(value), out); }

std::size_t format_double(double value, char* out) { return format_general<16>(value, out); }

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
        put_pair(p, static_cast<unsigned>(magnitude % 100));
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        p -= 2;
        put_pair(p, static_cast<unsigned>(magnitude));
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    const std::size_t n = static_cast<std::size_t>(end - p);
    std::memcpy(out + 1, p, n);
    return n + 1;
}

}  // namespace optcomb
