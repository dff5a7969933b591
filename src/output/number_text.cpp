// Number texts in the layout of "%.7g" / "%.16g" (and "%lld") with the
// leading blank.  The digits come from integer rounding (decimal_digits.h);
// the few values it refuses, at halfway points, go to the C library.
#include "output/number_text.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "output/decimal_digits.h"

namespace optcomb {

namespace {

// "00" "01" ... "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_pair(char* out, unsigned n) { std::memcpy(out, kPairs + 2 * n, 2); }

// The 8 decimal digits of n < 10^8, with leading zeros.
inline void put_8_digits(char* out, std::uint32_t n) {
    const std::uint32_t hi = n / 10000, lo = n % 10000;
    put_pair(out, hi / 100);
    put_pair(out + 2, hi % 100);
    put_pair(out + 4, lo / 100);
    put_pair(out + 6, lo % 100);
}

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

// Fixed-size copies: cheaper than copies of the exact length, and the room
// behind every text (kNumberTextMax) takes what they write beyond its end.
inline void copy_16(char* to, const char* from) { std::memcpy(to, from, 16); }

// The number of characters left of digits[0 .. count) once its trailing '0's
// are dropped; count is 8 or 16 and digits[0] is not '0'.
template <int Count>
inline int without_trailing_zeros(const char* digits) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kZeros = 0x3030303030303030ull;
        std::uint64_t word;
        int n = Count;
        if constexpr (Count == 16) {
            std::memcpy(&word, digits + 8, 8);
            if ((word ^ kZeros) != 0) return 16 - std::countl_zero(word ^ kZeros) / 8;
            n = 8;
        }
        std::memcpy(&word, digits, 8);
        return n - 8 + (8 - std::countl_zero(word ^ kZeros) / 8);
    } else {
        int n = Count;
        while (digits[n - 1] == '0') --n;
        return n;
    }
}

// The "%g" layout of d * 10^(x - P + 1), 10^(P-1) <= d < 10^P: plain notation
// for -4 <= x < P, exponent notation otherwise; trailing zeros dropped.
template <int P>
std::size_t layout(char* out, bool negative, std::uint64_t d, int x) {
    static_assert(P == 7 || P == 16);
    // The P digits of d at digits[0 .. P), '0's behind them up to 32 bytes.
    char buf[40];
    std::memset(buf, '0', sizeof buf);
    const char* digits;
    int n;  // significant digits left after dropping trailing zeros
    if constexpr (P == 7) {
        put_8_digits(buf, static_cast<std::uint32_t>(d));  // a leading '0' at buf[0]
        digits = buf + 1;
        n = without_trailing_zeros<8>(buf) - 1;
    } else {
        put_8_digits(buf, static_cast<std::uint32_t>(d / 100000000));
        put_8_digits(buf + 8, static_cast<std::uint32_t>(d % 100000000));
        digits = buf;
        n = without_trailing_zeros<16>(buf);
    }

    char* p = out;
    *p++ = negative ? '-' : ' ';
    if (x >= -4 && x < P) {
        if (x >= 0) {
            const int whole = x + 1;
            copy_16(p, digits);
            p += whole;
            if (n > whole) {
                *p++ = '.';
                copy_16(p, digits + whole);
                p += n - whole;
            }
        } else {
            std::memcpy(p, "0.000000", 8);  // "0." and -x-1 zeros
            p += 1 - x;
            copy_16(p, digits);
            p += n;
        }
    } else {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            copy_16(p, digits + 1);
            p += n - 1;
        }
        *p++ = 'e';
        unsigned ax;
        if (x < 0) {
            *p++ = '-';
            ax = static_cast<unsigned>(-x);
        } else {
            *p++ = '+';
            ax = static_cast<unsigned>(x);
        }
        if (ax >= 100) {
            *p++ = static_cast<char>('0' + ax / 100);
            ax %= 100;
        }
        put_pair(p, ax);
        p += 2;
    }
    return static_cast<std::size_t>(p - out);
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
