// The numeric field scanner: the exact character-by-character rules, a quick
// path for plain fields that lie whole in the buffer, the values of the field
// texts that the inline reading leaves, and the field readers.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/decimal_fast_path.h"
#include "input/field_conversion.h"
#include "input/input_text_file.h"
#include "input/long_plain_field.h"
#include "input/plain_field.h"

namespace optcomb {

namespace {

constexpr int kEnd = -1;

inline int peek_char(InputTextFile& file) {
    if (file.pos == file.end && !refill_text_input(file)) return kEnd;
    return static_cast<unsigned char>(file.buf[file.pos]);
}

inline bool is_blank(int c) { return c == ' ' || c == '\t'; }

// Settles the separator after a field that stopped at a blank or tab or at the
// length limit; the character that stopped it is the next one unread.  Blanks
// and tabs are skipped; then a comma or LF is consumed, a CR is consumed with
// an LF right after it, and any other character is left to begin the next
// field.
inline void settle_separator(InputTextFile& file) {
    int c = peek_char(file);
    while (is_blank(c)) {
        ++file.pos;
        c = peek_char(file);
    }
    if (c == ',' || c == '\n') {
        ++file.pos;
    } else if (c == '\r') {
        ++file.pos;
        if (peek_char(file) == '\n') ++file.pos;
    }
}

// Character classes of the quick path.
enum : unsigned char {
    kPlain = 0,       // stored as it is
    kMarker = 1,      // ".", "e", "E": stored, sets float_marker
    kStop = 2,        // LF, comma: the field ends and the character is consumed
    kBlank = 3,       // blank, tab: the field ends, the separator is settled
    kExactOnly = 4,   // CR, quote, "&", "d", "D", zero byte: the exact path decides
};

struct ClassTable {
    unsigned char of[256];
    constexpr ClassTable() : of{} {
        for (int c = 0; c < 256; ++c) of[c] = kPlain;
        of[static_cast<unsigned char>('.')] = kMarker;
        of[static_cast<unsigned char>('e')] = kMarker;
        of[static_cast<unsigned char>('E')] = kMarker;
        of[static_cast<unsigned char>('\n')] = kStop;
        of[static_cast<unsigned char>(',')] = kStop;
        of[static_cast<unsigned char>(' ')] = kBlank;
        of[static_cast<unsigned char>('\t')] = kBlank;
        of[static_cast<unsigned char>('\r')] = kExactOnly;
        of[static_cast<unsigned char>('"')] = kExactOnly;
        of[static_cast<unsigned char>('&')] = kExactOnly;
        of[static_cast<unsigned char>('d')] = kExactOnly;
        of[static_cast<unsigned char>('D')] = kExactOnly;
        of[0] = kExactOnly;
    }
};
constexpr ClassTable kClass{};

// The field rules character by character, from the first character after the
// leading blanks and tabs.
void scan_field_exact(InputTextFile& file, ScannedField& field) {
    char* out = field.store;
    std::size_t len = 0;
    bool marker = false;
    bool quoted = false;
    bool ampersand = false;
    field.text = field.store;
    for (;;) {
        const int c = peek_char(file);
        if (c == kEnd) break;
        ++file.pos;
        if (c == '\n') break;
        if (c == '\r') {
            if (peek_char(file) == '\n') ++file.pos;
            break;
        }
        char stored = static_cast<char>(c);
        if (c == ',') {
            if (!quoted) break;
        } else if (is_blank(c)) {
            if (!quoted) {
                settle_separator(file);  // skips the rest of the blank run
                break;
            }
        } else if (c == '"') {
            if (quoted) {
                quoted = false;
                continue;
            }
            if (len == 0) {
                quoted = true;
                continue;
            }
        } else if (c == '&') {
            ampersand = true;
        } else if (c == '.' || c == 'e' || c == 'E') {
            if (!ampersand) marker = true;
        } else if (c == 'd' || c == 'D') {
            if (!ampersand) {
                stored = c == 'd' ? 'e' : 'E';
                marker = true;
            }
        }
        out[len++] = stored;
        if (len == kFieldLimit) {
            settle_separator(file);
            break;
        }
    }
    out[len] = '\0';
    field.length = len;
    field.float_marker = marker;
}

// The quick path: a run of plain characters that lies in the buffer and ends
// before the length limit at an LF, a comma, a blank or a tab.  Returns false,
// having consumed nothing, for anything else; the exact path then decides.
inline __attribute__((always_inline)) bool scan_plain_field(InputTextFile& file, ScannedField& field) {
    const char* const s = file.buf + file.pos;
    std::size_t avail = file.end - file.pos;
    if (avail > kFieldLimit) avail = kFieldLimit;
    std::size_t n = 0;
    bool marker = false;
#if defined(__SSE2__)
    // 16 characters at a time (the buffer has slack behind its end, so the
    // loads stay inside it).  Flagged: every byte below "-" but "+" (which
    // takes in LF, CR, blank, tab, comma, quote, "&" and the zero byte, and
    // all bytes above 127), and "d", "D"; a flagged byte that is plain after
    // all sends the field to the exact path.
    {
        const __m128i below = _mm_set1_epi8('-');
        const __m128i plus = _mm_set1_epi8('+');
        const __m128i d_lower = _mm_set1_epi8('d');
        const __m128i d_upper = _mm_set1_epi8('D');
        const __m128i point = _mm_set1_epi8('.');
        const __m128i e_lower = _mm_set1_epi8('e');
        const __m128i e_upper = _mm_set1_epi8('E');
        unsigned markers = 0;
        for (std::size_t off = 0;; off += 16) {
            if (off >= avail) return false;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + off));
            const __m128i special = _mm_or_si128(
                _mm_andnot_si128(_mm_cmpeq_epi8(x, plus), _mm_cmplt_epi8(x, below)),
                _mm_or_si128(_mm_cmpeq_epi8(x, d_lower), _mm_cmpeq_epi8(x, d_upper)));
            const __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(x, point),
                                              _mm_or_si128(_mm_cmpeq_epi8(x, e_lower), _mm_cmpeq_epi8(x, e_upper)));
            const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(special));
            const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(mark));
            if (stops != 0) {
                const unsigned first = static_cast<unsigned>(__builtin_ctz(stops));
                markers |= marks & ((1u << first) - 1u);
                n = off + first;
                break;
            }
            markers |= marks;
        }
        marker = markers != 0;
    }
    if (n >= avail) return false;
    const unsigned char cls = kClass.of[static_cast<unsigned char>(s[n])];
#else
    unsigned markers = 0;
    unsigned char cls = kPlain;
    for (; n < avail; ++n) {
        cls = kClass.of[static_cast<unsigned char>(s[n])];
        if (cls > kMarker) break;
        markers |= cls;
    }
    if (n >= avail) return false;
    marker = markers != 0;
#endif
    if (cls == kStop) {
        file.pos += n + 1;
    } else if (cls == kBlank) {
        // Settle the separator here while it lies in the buffer: blanks and
        // tabs, then one comma or LF.  Anything that may need the next chunk
        // (which would overwrite the text) or a CR goes the long way, with the
        // text copied out first.
        std::size_t p = file.pos + n + 1;
        while (p < file.end && is_blank(static_cast<unsigned char>(file.buf[p]))) ++p;
        const int next = p < file.end ? static_cast<unsigned char>(file.buf[p]) : kEnd;
        if (next == ',' || next == '\n') {
            ++p;
        } else if (next == '\r' || next == kEnd) {
            std::memcpy(field.store, s, n);
            field.store[n] = '\0';
            field.text = field.store;
            field.length = n;
            field.float_marker = marker;
            file.pos = p;
            settle_separator(file);
            return true;
        }
        file.pos = p;
    } else {
        return false;
    }
    field.text = s;
    field.length = n;
    field.float_marker = marker;
    return true;
}

// The field scanner, inlined into each field reader.
inline __attribute__((always_inline)) void scan_field(InputTextFile& file, ScannedField& field) {
    // Leading blanks and tabs.
    int c = peek_char(file);
    while (is_blank(c)) {
        ++file.pos;
        c = peek_char(file);
    }
    if (c == kEnd) {
        field.text = field.store;
        field.store[0] = '\0';
        field.length = 0;
        field.float_marker = false;
        return;
    }
    if (!file.exact_fields && scan_plain_field(file, field)) return;
    scan_field_exact(file, field);
}

}  // namespace

void scan_numeric_field(InputTextFile& file, ScannedField& field) { scan_field(file, field); }

namespace detail {

namespace {

// The characters of a simple field text: 1 for a digit or sign, 3 for a point
// or "e" or "E" (they set float_marker), 0 for any other byte.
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
    const unsigned exp = byte_mask(_mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))) & field;
    // One "e"; a minus first or right after it, a plus only right after it;
    // one point at most, before the "e"; a digit before the "e".
    if (exp == 0 || (exp & (exp - 1)) != 0) return false;
    const unsigned mant_end = static_cast<unsigned>(__builtin_ctz(exp));
    if ((digit | point | minus | plus | exp) != field) return false;
    if ((minus & ~(1u | (exp << 1))) != 0 || (plus & ~(exp << 1)) != 0) return false;
    if ((point & (point - 1)) != 0 || (point >> mant_end) != 0 || (digit & (exp - 1)) == 0) return false;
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
    const std::uint64_t w = digits_value(gather_digits(s, mant_end, mant_end - lead - has_point, has_point, scale));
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

double read_double_field_full(InputTextFile& file) {
    ScannedField field;
    scan_field(file, field);
    return convert_field_double(field.text, field.length, field.float_marker);
}

float read_single_field_full(InputTextFile& file) {
    ScannedField field;
    scan_field(file, field);
    return convert_field_single(field.text, field.length, field.float_marker);
}

}  // namespace detail

double read_double_field(InputTextFile& file) { return next_double_field(file); }

float read_single_field(InputTextFile& file) { return next_single_field(file); }

}  // namespace optcomb
