// Composing a failure report into a fixed buffer, without allocating, so that
// a signal handler can do it too.
#include "exit/failure_report.h"

#include "exit/error_numbers.h"

namespace optcomb {

namespace {

struct Composer {
    char* out;
    std::size_t cap;
    std::size_t len;
    void put(const char* s) {
        while (*s != '\0' && len + 1 < cap) out[len++] = *s++;
    }
    void put_number(int value) {
        char digits[16];
        int n = 0;
        unsigned magnitude =
            value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) put("-");
        while (n > 0 && len + 1 < cap) out[len++] = digits[--n];
    }
};

}  // namespace

std::size_t compose_failure_report(char* out, std::size_t cap, int error_number, int line) {
    Composer c{out, cap, 0};
    if (cap == 0) return 0;
    // 1. A line end, then the error number.
    c.put("\nAborting due to runtime error ");
    c.put_number(error_number);
    // 2. Its text in parentheses.
    c.put(" (");
    c.put(error_text(error_number));
    c.put(")");
    // 3. and 4. The failing step's line and the module (not for signals).
    if (line >= 0) {
        c.put(" at line ");
        c.put_number(line);
        c.put(" of ");
        c.put(kSourceModuleName);
        c.put("()");
    }
    // 5. Two line ends.
    c.put("\n\n");
    out[c.len] = '\0';
    return c.len;
}

}  // namespace optcomb
