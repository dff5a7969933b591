// The numeric field scanner: the exact byte-by-byte rules of the field byte
// table, a quick path for plain fields that lie whole in the buffer, and the
// field readers, which convert the scanned text.
#include "input/field_scanner.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/field_characters.h"
#include "input/field_conversion.h"
#include "input/field_value.h"

namespace optcomb {

namespace {

constexpr int kEnd = -1;

inline int peek_char(InputTextFile& file) {
    if (file.pos == file.end && !refill_text_input(file)) return kEnd;
    return static_cast<unsigned char>(file.buf[file.pos]);
}

inline FieldByte kind_of(int c) {
    return field_byte(static_cast<unsigned char>(c));
}

inline bool is_blank(int c) {
    return c != kEnd && kind_of(c) == FieldByte::blank;
}

// Settles the separator after a field that stopped at a blank or at the
// length limit; the byte that stopped it is the next one unread.  Blanks are
// skipped; then a comma or LF is consumed, a CR is consumed with an LF right
// after it, and any other byte is left to begin the next field.
inline void settle_separator(InputTextFile& file) {
    int c = peek_char(file);
    while (is_blank(c)) {
        ++file.pos;
        c = peek_char(file);
    }
    if (c == kEnd) return;
    if (closes_separator(kind_of(c))) {
        ++file.pos;
    } else if (kind_of(c) == FieldByte::carriage_return) {
        ++file.pos;
        if (peek_char(file) == '\n') ++file.pos;
    }
}

// The classes of the quick path, from the field byte table.
enum : unsigned char {
    kPlain = 0,      // stored as it is
    kMarker = 1,     // a float mark: stored, sets float_marker
    kStop = 2,       // a comma or LF: the field ends and the byte is consumed
    kBlank = 3,      // the field ends, the separator is settled
    kExactOnly = 4,  // anything else: the exact path decides
};

constexpr unsigned char quick_class(FieldByte b) {
    switch (b) {
        case FieldByte::text:
            return kPlain;
        case FieldByte::float_mark:
            return kMarker;
        case FieldByte::comma:
        case FieldByte::line_feed:
            return kStop;
        case FieldByte::blank:
            return kBlank;
        default:
            return kExactOnly;
    }
}

struct ClassTable {
    unsigned char of[256];
    constexpr ClassTable() : of{} {
        for (int c = 0; c < 256; ++c) of[c] = quick_class(kFieldBytes.of[c]);
    }
};
constexpr ClassTable kClass{};

// The field rules byte by byte, from the first byte after the leading blanks.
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
        char stored = static_cast<char>(c);
        switch (kind_of(c)) {
            case FieldByte::line_feed:
                goto done;
            case FieldByte::carriage_return:
                if (peek_char(file) == '\n') ++file.pos;
                goto done;
            case FieldByte::comma:
                if (!quoted) goto done;
                break;
            case FieldByte::blank:
                if (!quoted) {
                    settle_separator(file);  // skips the rest of the blank run
                    goto done;
                }
                break;
            case FieldByte::quote:
                if (quoted) {
                    quoted = false;
                    continue;
                }
                if (len == 0) {
                    quoted = true;
                    continue;
                }
                break;
            case FieldByte::ampersand:
                ampersand = true;
                break;
            case FieldByte::float_mark:
                if (!ampersand) marker = true;
                break;
            case FieldByte::exponent_letter:
                if (!ampersand) {
                    stored = c >= 'a' ? 'e' : 'E';
                    marker = true;
                }
                break;
            case FieldByte::text:
            case FieldByte::zero:
                break;
        }
        out[len++] = stored;
        if (len == kFieldLimit) {
            settle_separator(file);
            break;
        }
    }
done:
    out[len] = '\0';
    field.length = len;
    field.float_marker = marker;
}

#if defined(__SSE2__)
// The bytes the 16-byte look of the quick path must stop at, besides those
// below "-" (which it stops at all, "+" aside, and also all bytes above 127):
// every byte from "-" on that is not plain.  And the float marks it counts.
static_assert(field_byte('+') == FieldByte::text, "the quick path takes \"+\" as text");
constexpr ByteList kStopsFromDash = bytes_where([](FieldByte b) { return !is_plain(b); }, '-', 128);
constexpr ByteList kFloatMarks =
    bytes_where([](FieldByte b) { return b == FieldByte::float_mark; });

#endif

// The quick path: a run of plain bytes that lies in the buffer and ends
// before the length limit at a comma, an LF or a blank.  Returns false,
// having consumed nothing, for anything else; the exact path then decides.
inline __attribute__((always_inline)) bool scan_plain_field(InputTextFile& file,
                                                            ScannedField& field) {
    const char* const s = file.buf + file.pos;
    std::size_t avail = file.end - file.pos;
    if (avail > kFieldLimit) avail = kFieldLimit;
    std::size_t n = 0;
    bool marker = false;
#if defined(__SSE2__)
    // 16 bytes at a time (the buffer has slack behind its end, so the loads
    // stay inside it).  Flagged: every byte below "-" but "+" (all separators
    // and specials of the table lie there), every byte above 127, and the
    // bytes from "-" on that are not plain; a flagged byte that is plain after
    // all sends the field to the exact path.
    {
        const __m128i below = _mm_set1_epi8('-');
        const __m128i plus = _mm_set1_epi8('+');
        unsigned markers = 0;
        for (std::size_t off = 0;; off += 16) {
            if (off >= avail) return false;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + off));
            const __m128i special =
                _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(x, plus), _mm_cmplt_epi8(x, below)),
                             bytes_in<kStopsFromDash>(x));
            const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(special));
            const unsigned marks =
                static_cast<unsigned>(_mm_movemask_epi8(bytes_in<kFloatMarks>(x)));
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
        // Settle the separator here while it lies in the buffer: blanks, then
        // one comma or LF.  Anything that may need the next chunk (which
        // would overwrite the text) or a CR goes the long way, with the text
        // copied out first.
        std::size_t p = file.pos + n + 1;
        while (p < file.end && is_blank(static_cast<unsigned char>(file.buf[p]))) ++p;
        const int next = p < file.end ? static_cast<unsigned char>(file.buf[p]) : kEnd;
        if (next != kEnd && closes_separator(kind_of(next))) {
            ++p;
        } else if (next == kEnd || kind_of(next) == FieldByte::carriage_return) {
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
    // Leading blanks.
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

void scan_numeric_field(InputTextFile& file, ScannedField& field) {
    scan_field(file, field);
}

namespace detail {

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

namespace {

#if defined(OPTCOMB_PLAIN_FIELDS)
// The quickest reading of a field: a plain number (read_plain_prefix) that
// starts at the read position and lies in the buffer with a separator that
// needs no more settling than one look: a comma or LF right behind it
// (consumed), or a blank and then a comma or LF (consumed too) or a byte that
// begins the next field.  A run of blanks, a CR or the end of the buffer are
// left to the scanner.  True with the number's digits and kind, the read
// position behind its separator.
inline __attribute__((always_inline)) bool quick_plain_field(InputTextFile& file, __m128i& digits,
                                                             detail::PlainNumber& number) {
    const char* const s = file.buf + file.pos;
    unsigned n;
    if (file.exact_fields || !detail::read_plain_prefix(s, n, digits, number)) return false;
    // The separator and the byte behind it lie in the buffer's text.
    if (n + 1 >= file.end - file.pos) return false;
    std::size_t taken = n + 1;
    const FieldByte stop = kind_of(static_cast<unsigned char>(s[n]));
    if (stop == FieldByte::blank) {
        const FieldByte next = kind_of(static_cast<unsigned char>(s[n + 1]));
        if (closes_separator(next))
            ++taken;
        else if (is_separator(next))
            return false;
    } else if (!closes_separator(stop)) {
        return false;
    }
    file.pos += taken;
    return true;
}
#endif

// A field that the quick path left in the buffer is converted there, by the
// quick conversions where they apply: as a double (the time stamp) or a
// single (a sample's part).
template <class T>
inline __attribute__((always_inline)) T next_number(InputTextFile& file) {
    constexpr bool kDouble = std::is_same_v<T, double>;
#if defined(OPTCOMB_PLAIN_FIELDS)
    __m128i digits;
    detail::PlainNumber number;
    if (quick_plain_field(file, digits, number)) {
        number.w = detail::digits_value(digits);
        if constexpr (kDouble)
            return detail::plain_double(number);
        else
            return detail::plain_single(number);
    }
#endif
    ScannedField field;
    scan_field(file, field);
    const auto n = static_cast<unsigned>(field.length);
    if constexpr (kDouble) {
        if (field.text == field.store)
            return convert_field_double(field.text, n, field.float_marker);
        return field_value_double(field.text, n, field.float_marker);
    } else {
        if (field.text == field.store)
            return convert_field_single(field.text, n, field.float_marker);
        return field_value_single(field.text, n, field.float_marker);
    }
}

inline __attribute__((always_inline)) double next_double(InputTextFile& file) {
    return next_number<double>(file);
}

inline __attribute__((always_inline)) float next_single(InputTextFile& file) {
    return next_number<float>(file);
}

}  // namespace

double read_double_field(InputTextFile& file) {
    return next_double(file);
}

float read_single_field(InputTextFile& file) {
    return next_single(file);
}

// A sample's two parts together where both are plain numbers.
void read_record_fields(InputTextFile& file, std::int32_t m, double& t, float* re, float* im) {
    t = next_double(file);
    for (std::int32_t j = 0; j < m; ++j) {
#if !defined(OPTCOMB_PLAIN_FIELDS)
        re[j] = next_single(file);
        im[j] = next_single(file);
#else
        __m128i a_digits;
        detail::PlainNumber a;
        if (!quick_plain_field(file, a_digits, a)) {
            re[j] = next_single(file);
            im[j] = next_single(file);
            continue;
        }
        __m128i b_digits;
        detail::PlainNumber b;
        if (quick_plain_field(file, b_digits, b)) {
            detail::plain_single_pair(a_digits, a.kind, b_digits, b.kind, re[j], im[j]);
        } else {
            a.w = detail::digits_value(a_digits);
            re[j] = detail::plain_single(a);
            im[j] = next_single(file);
        }
#endif
    }
}

}  // namespace optcomb
