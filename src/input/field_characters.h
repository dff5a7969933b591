// What each byte of a sample file means to the field scanner, in one table.
// The exact scanner decides by it, every quicker reading takes its separators
// and its field characters from it, and the tests draw their alphabets from
// it: a byte given another meaning here reaches every path.
#pragma once

#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace optcomb {

enum class FieldByte : unsigned char {
    text,             // stored as it is
    float_mark,       // stored; makes the field floating (not after an "&")
    exponent_letter,  // stored as "e" ("E" for an upper-case one); as float_mark
    ampersand,        // stored; what follows is an integer's radix and digits
    quote,            // opens a quoted section as a field's first byte, closes one
    comma,            // ends the field and is consumed; within quotes stored
    blank,            // ends the field (within quotes stored); a run of blanks
                      // with one comma or line end after it is one separator
    line_feed,        // ends the field, also within quotes, and is consumed
    carriage_return,  // as a line feed, and an LF right after it is consumed too
    zero,             // stored; the conversions read a text only up to it
};

// The field length limit: a longer run is cut after this many characters.
inline constexpr std::size_t kFieldLimit = 67;

struct FieldByteTable {
    FieldByte of[256];
};

inline constexpr FieldByteTable kFieldBytes = [] {
    FieldByteTable table{};
    for (FieldByte& b : table.of) b = FieldByte::text;
    table.of[static_cast<unsigned char>('.')] = FieldByte::float_mark;
    table.of[static_cast<unsigned char>('e')] = FieldByte::float_mark;
    table.of[static_cast<unsigned char>('E')] = FieldByte::float_mark;
    table.of[static_cast<unsigned char>('d')] = FieldByte::exponent_letter;
    table.of[static_cast<unsigned char>('D')] = FieldByte::exponent_letter;
    table.of[static_cast<unsigned char>('&')] = FieldByte::ampersand;
    table.of[static_cast<unsigned char>('"')] = FieldByte::quote;
    table.of[static_cast<unsigned char>(',')] = FieldByte::comma;
    table.of[static_cast<unsigned char>(' ')] = FieldByte::blank;
    table.of[static_cast<unsigned char>('\t')] = FieldByte::blank;
    table.of[static_cast<unsigned char>('\n')] = FieldByte::line_feed;
    table.of[static_cast<unsigned char>('\r')] = FieldByte::carriage_return;
    table.of[0] = FieldByte::zero;
    return table;
}();

constexpr FieldByte field_byte(unsigned char c) {
    return kFieldBytes.of[c];
}
constexpr FieldByte field_byte(char c) {
    return field_byte(static_cast<unsigned char>(c));
}

// A byte that may end a field: a separator of some kind.
constexpr bool is_separator(FieldByte b) {
    return b == FieldByte::comma || b == FieldByte::blank || b == FieldByte::line_feed ||
           b == FieldByte::carriage_return;
}

// A byte consumed together with the blanks before it, ending their separator
// (a carriage return is consumed too, with an LF right after it).
constexpr bool closes_separator(FieldByte b) {
    return b == FieldByte::comma || b == FieldByte::line_feed;
}

// A byte that a field's text holds as it stands in the file, and that asks
// nothing more of the scanner: a run of them is the field's text itself.
constexpr bool is_plain(FieldByte b) {
    return b == FieldByte::text || b == FieldByte::float_mark;
}

// The bytes of a kind, as a list for the quicker readings' comparisons.
struct ByteList {
    unsigned char bytes[256];
    std::size_t count;
};

template <typename Kind>
constexpr ByteList bytes_where(Kind kind, unsigned from = 0, unsigned to = 256) {
    ByteList list{};
    for (unsigned c = from; c < to; ++c)
        if (kind(kFieldBytes.of[c])) list.bytes[list.count++] = static_cast<unsigned char>(c);
    return list;
}

#if defined(__SSE2__)
// The bytes of x that are in list (all ones where they are), one comparison
// for each byte of the list.
template <const ByteList& list>
inline __attribute__((always_inline)) __m128i bytes_in(__m128i x) {
    __m128i found = _mm_setzero_si128();
    [&]<std::size_t... k>(std::index_sequence<k...>) __attribute__((always_inline)) {
        ((found = _mm_or_si128(found,
                               _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(list.bytes[k]))))),
         ...);
    }
    (std::make_index_sequence<list.count>());
    return found;
}
#endif

// The forms that the quick readings check byte by byte: digits, "-" and "+"
// are text, ".", "e" and "E" mark a floating field, a blank separates fields
// and an LF ends a line.  The readings reject every other byte (the field is
// then read by the exact scanner), so they stay right whatever else this
// table says; a change to these bytes must be made in them as well.
constexpr bool quick_forms_hold() {
    for (char c = '0'; c <= '9'; ++c)
        if (field_byte(c) != FieldByte::text) return false;
    return field_byte('-') == FieldByte::text && field_byte('+') == FieldByte::text &&
           field_byte('.') == FieldByte::float_mark && field_byte('e') == FieldByte::float_mark &&
           field_byte('E') == FieldByte::float_mark && field_byte(' ') == FieldByte::blank &&
           field_byte('\n') == FieldByte::line_feed;
}

}  // namespace optcomb
