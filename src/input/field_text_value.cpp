// The values of field texts that the quick readings find whole in the buffer
// but cannot convert in one operation: exponent forms, long plain fields and
// other texts of digits, signs and float marks.
#include <cstdint>
#include <cstring>

#include "input/decimal_fast_path.h"
#include "input/field_characters.h"
#include "input/field_conversion.h"
#include "input/field_scanner.h"
#include "input/long_field_reading.h"
#include "input/quick_field_reading.h"

namespace optcomb {

namespace detail {

namespace {

// The characters of a simple field text: 1 for a digit or sign, 3 for a float
// mark (it sets float_marker), 0 for any other byte.  Each of them is plain in
// the field byte table, so the text is the field's own.
static_assert(quick_forms_hold(),
              "a simple field text is made of digits, signs, \".\", \"e\" and \"E\"");
struct SimpleTextTable {
    unsigned char of[256];
    constexpr SimpleTextTable() : of{} {
        for (int c = '0'; c <= '9'; ++c) of[c] = 1;
        of[static_cast<unsigned char>('+')] = 1;
        of[static_cast<unsigned char>('-')] = 1;
        of[static_cast<unsigned char>('.')] = 3;
        of[static_cast<unsigned char>('e')] = 3;
        of[static_cast<unsigned char>('E')] = 3;
    }
};
constexpr SimpleTextTable kSimpleText{};

// A field text made only of digits, signs, points and "e" or "E", at most 67
// characters: what the scanner stores for it is the text itself, and its
// float_marker tells whether it holds a point or an "e".  Without a branch per
// character: the signs and digits of sample values fall at random.
bool simple_field_text(const char* s, unsigned n, bool& float_marker) {
    if (n == 0 || n > kFieldLimit) return false;
    unsigned all = 1;
    unsigned any = 0;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned c = kSimpleText.of[static_cast<unsigned char>(s[k])];
        all &= c;
        any |= c;
    }
    float_marker = (any & 2u) != 0;
    return all != 0;
}

#if defined(OPTCOMB_PLAIN_FIELDS)
// A plain field with an exponent ("-6.912375e-05", "5.000000e+00"): the
// mantissa as in plain_decimal, then "e" or "E", an optional sign and one to
// three digits, in at most 15 characters.  When the decimal exponent of the
// mantissa's integer lies within the exact powers of ten, one division or
// multiplication gives the correctly rounded double.
bool exponent_field_double(const char* s, unsigned n, double& value) {
    if (n - 1 >= 15) return false;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const unsigned field = (1u << n) - 1u;
    const auto bits_of = [&x](char c) { return byte_mask(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))); };
    const unsigned digit = digit_mask(x) & field;
    const unsigned point = bits_of('.') & field;
    const unsigned minus = bits_of('-') & field;
    const unsigned plus = bits_of('+') & field;
    const unsigned exp =
        byte_mask(_mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))) & field;
    // One "e"; a minus first or right after it, a plus only right after it;
    // one point at most, before the "e"; a digit before the "e".
    if (exp == 0 || (exp & (exp - 1)) != 0) return false;
    const unsigned mant_end = static_cast<unsigned>(__builtin_ctz(exp));
    if ((digit | point | minus | plus | exp) != field) return false;
    if ((minus & ~(1u | (exp << 1))) != 0 || (plus & ~(exp << 1)) != 0) return false;
    if ((point & (point - 1)) != 0 || (point >> mant_end) != 0 || (digit & (exp - 1)) == 0)
        return false;
    const unsigned exp_sign = ((minus | plus) >> (mant_end + 1)) & 1u;
    const unsigned first = mant_end + 1 + exp_sign;
    if (n - first - 1 > 2) return false;  // one to three digits
    int e = 0;
    for (unsigned k = first; k < n; ++k) e = e * 10 + (s[k] - '0');
    const int exp_minus = static_cast<int>((minus >> (mant_end + 1)) & 1u);
    e = (e ^ -exp_minus) + exp_minus;
    const unsigned lead = minus & 1u;
    const unsigned has_point = point != 0;
    const unsigned point_at = static_cast<unsigned>(__builtin_ctz(point | exp));
    const unsigned scale = mant_end - point_at - has_point;
    const int e10 = e - static_cast<int>(scale);
    if (e10 < -22 || e10 > 22) return false;
    const std::uint64_t w =
        digits_value(gather_digits(s, mant_end, mant_end - lead - has_point, has_point, scale));
    double v = static_cast<double>(static_cast<std::int64_t>(w));
    v = e10 < 0 ? v / kExactPowerOfTen[-e10] : v * kExactPowerOfTen[e10];
    // The sign as a bit: signs of sample values fall at random.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits |= static_cast<std::uint64_t>(lead) << 63;
    std::memcpy(&value, &bits, sizeof bits);
    return true;
}
#endif

}  // namespace

bool other_field_double(const char* s, unsigned n, double& value) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    if (exponent_field_double(s, n, value) || long_plain_field_double(s, n, value)) return true;
#endif
    bool marker;
    if (!simple_field_text(s, n, marker)) return false;
    value = convert_field_double(s, n, marker);
    return true;
}

bool other_field_single(const char* s, unsigned n, float& value) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    double v;
    if (exponent_field_double(s, n, v) || long_plain_field_double(s, n, v)) {
        value = static_cast<float>(v);
        return true;
    }
#endif
    bool marker;
    if (!simple_field_text(s, n, marker)) return false;
    value = convert_field_single(s, n, marker);
    return true;
}

}  // namespace detail

}  // namespace optcomb
