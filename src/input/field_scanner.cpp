// The numeric field scanner: the exact character-by-character rules, a quick
// path for plain fields that lie whole in the buffer, and the field readers.
#include <cstring>

#include "input/field_conversion.h"
#include "input/input_text_file.h"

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

}  // namespace

void scan_numeric_field(InputTextFile& file, ScannedField& field) {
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
    if (!file.exact_fields) {
        // A run of plain characters that ends inside the buffer, before the
        // length limit, at an LF, a comma, a blank or a tab.
        const unsigned char* const start = reinterpret_cast<const unsigned char*>(file.buf + file.pos);
        std::size_t avail = file.end - file.pos;
        if (avail > kFieldLimit) avail = kFieldLimit;
        unsigned marker = 0;
        std::size_t n = 0;
        unsigned char cls = kPlain;
        for (; n < avail; ++n) {
            cls = kClass.of[start[n]];
            if (cls > kMarker) break;
            marker |= cls;
        }
        if (n < avail && (cls == kStop || cls == kBlank)) {
            field.text = reinterpret_cast<const char*>(start);
            field.length = n;
            field.float_marker = marker != 0;
            file.pos += n + 1;
            if (cls == kBlank) {
                // Settling reads past the blank run, one character further
                // after a CR; should that need the next chunk, the text must
                // first leave the buffer.
                std::size_t p = file.pos;
                while (p < file.end && is_blank(static_cast<unsigned char>(file.buf[p]))) ++p;
                if (p + 1 >= file.end) {
                    std::memcpy(field.store, start, n);
                    field.text = field.store;
                }
                file.pos = p;
                settle_separator(file);
            }
            return;
        }
    }
    scan_field_exact(file, field);
}

double read_double_field(InputTextFile& file) {
    ScannedField field;
    scan_numeric_field(file, field);
    return convert_field_double(field.text, field.length, field.float_marker);
}

float read_single_field(InputTextFile& file) {
    ScannedField field;
    scan_numeric_field(file, field);
    return convert_field_single(field.text, field.length, field.float_marker);
}

}  // namespace optcomb
