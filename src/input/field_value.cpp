// The conversions of field texts that are no plain number of the short form:
// the exponent form, and the test of a text that is its own scanned text.
#include "input/field_value.h"

#include <cstdint>
#include <cstring>

#include "input/decimal_fast_path.h"
#include "input/field_characters.h"
#include "input/long_field_reading.h"
#include "input/plain_number.h"

namespace optcomb {

namespace {

// The bytes of a field text by their meaning to the scanner: 1 for a plain
// byte, 3 for a float mark (it is plain and sets float_marker), 0 for any other.
struct PlainTextTable {
    unsigned char of[256];
    constexpr PlainTextTable() : of{} {
        for (unsigned c = 0; c < 256; ++c) {
            const FieldByte b = kFieldBytes.of[c];
            of[c] = b == FieldByte::float_mark ? 3 : is_plain(b) ? 1 : 0;
        }
    }
};
constexpr PlainTextTable kPlainText{};

}  // namespace

// Without a branch per character: the signs and digits of sample values fall
// at random.
bool plain_bytes_text(const char* s, unsigned n, bool& float_marker) {
    if (n == 0 || n > kFieldLimit) return false;
    unsigned all = 1;
    unsigned any = 0;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned c = kPlainText.of[static_cast<unsigned char>(s[k])];
        all &= c;
        any |= c;
    }
    float_marker = (any & 2u) != 0;
    return all != 0;
}

namespace detail {

#if defined(OPTCOMB_PLAIN_FIELDS)

namespace {

// A plain number with an exponent ("-6.912375e-05", "5.000000e+00"): the
// mantissa a plain number, then "e" or "E", an optional sign and one to three
// digits, in at most 15 characters.  When the decimal exponent of the
// mantissa's integer lies within the exact powers of ten, one division or
// multiplication gives the correctly rounded double.
bool exponent_field_double(const char* s, unsigned n, double& value) {
    if (n - 1 >= kPlainCharacters) return false;
    const __m128i x = load16(s);
    const unsigned field = (1u << n) - 1u;
    const unsigned exp =
        byte_mask(_mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))) & field;
    if (exp == 0 || (exp & (exp - 1)) != 0) return false;
    const auto mant_end = static_cast<unsigned>(__builtin_ctz(exp));
    const PlainMasks mantissa = field_masks(s, mant_end);
    if (plain_form_faults(mantissa) != 0) return false;
    // The exponent: a sign, then only digits, one to three of them.
    const unsigned sign_at = mant_end + 1;
    const unsigned exp_sign = sign_at < n && (s[sign_at] == '-' || s[sign_at] == '+');
    const unsigned first = sign_at + exp_sign;
    if (n - first - 1 > 2 || ((field & ~digit_mask(x)) >> first) != 0) return false;
    int e = 0;
    for (unsigned k = first; k < n; ++k) e = e * 10 + (s[k] - '0');
    if (exp_sign != 0 && s[sign_at] == '-') e = -e;
    const auto lead = static_cast<unsigned>(mantissa.minus);
    const unsigned kind = plain_field_kind(lead, point_or_end(mantissa.points, mant_end), mant_end);
    const unsigned count = mant_end - lead - static_cast<unsigned>(mantissa.points != 0);
    const unsigned scale = (kind & 31) == kNoPoint ? 0 : kind & 31;
    const std::uint64_t w = digits_value(gather_digits(s, mant_end, count, kind));
    double v;
    if (!decimal_in_one_rounding(w, e - static_cast<long>(scale), v)) return false;
    // The sign as a bit: signs of sample values fall at random.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits |= static_cast<std::uint64_t>(lead) << 63;
    std::memcpy(&value, &bits, sizeof bits);
    return true;
}

}  // namespace

bool long_plain_stamp_called(const char* s, unsigned n, std::uint64_t point, double& value) {
    return long_plain_stamp(s, n, point, value);
}

bool quick_other_double(const char* s, unsigned n, double& value) {
    return exponent_field_double(s, n, value) || long_plain_field_double(s, n, value);
}

#else

bool quick_other_double(const char*, unsigned, double&) {
    return false;
}

#endif

}  // namespace detail

}  // namespace optcomb
