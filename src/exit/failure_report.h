// The text of a failure report: the error number and its text, and for a
// failing step the line number and the program's module.
#pragma once

#include <cstddef>

namespace optcomb {

inline constexpr const char* kSourceModuleName = "optcomb";

// Composes the report of a failing step (E, L) or of a signal (line < 0) into
// out (at most cap - 1 characters, NUL-terminated); returns its length.
// Async-signal-safe.
std::size_t compose_failure_report(char* out, std::size_t cap, int error_number, int line);

}  // namespace optcomb
