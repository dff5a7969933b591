// The pending failure report and the exit steps shared by every ending of a run.
#include "driver/failure_report.h"

#include <signal.h>
#include <unistd.h>

#include "driver/output_file.h"
#include "driver/signal_handling.h"
#include "driver/write_fully.h"

namespace optcomb {

namespace {

// The pending report: composed into a buffer of 1024 bytes, written at exit.
char pending_report[1024];
std::size_t pending_length = 0;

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
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) put("-");
        while (n > 0 && len + 1 < cap) out[len++] = digits[--n];
    }
};

}  // namespace

const char* error_text(int error_number) {
    switch (error_number) {
        case 1: return "illegal function call";
        case 2: return "file not found";
        case 3: return "file I/O error";
        case 4: return "out of memory";
        case 9: return "\"interrupted\" signal";
        case 10: return "\"illegal instruction\" signal";
        case 11: return "\"floating point error\" signal";
        case 12: return "\"segmentation violation\" signal";
        case 13: return "\"termination request\" signal";
        case 14: return "\"abnormal termination\" signal";
        default: return "";
    }
}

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

namespace {

// From here on no handled signal interrupts the ending: one report at most.
void block_termination_signals() {
    const sigset_t set = handled_signal_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

void end_process(int status) {
    block_termination_signals();
    // 1. The open output file keeps its complete lines and nothing after them.
    finish_output_file_at_exit();
    // 2. The pending report, in one piece; a refusal is not examined.
    if (pending_length > 0) (void)write_fully(2, pending_report, pending_length);
    // 3. The exit status.
    ::_exit(status);
}

void abort_with_error(int error_number, int line) {
    block_termination_signals();
    pending_length = compose_failure_report(pending_report, sizeof pending_report, error_number, line);
    end_process(error_number);
}

void abort_with_signal(int error_number) {
    block_termination_signals();
    pending_length = compose_failure_report(pending_report, sizeof pending_report, error_number, -1);
    end_process(error_number);
}

}  // namespace optcomb
