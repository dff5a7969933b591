// How a run ends: the pending failure report, the exit steps every ending runs,
// and abort_with_error for a failing step.
#pragma once

#include <cstddef>

namespace optcomb {

inline constexpr const char* kSourceModuleName = "optcomb";

// Error numbers of failing steps (the signals' are 9 to 14).
inline constexpr int kErrIllegalFunctionCall = 1;
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrFileIo = 3;
inline constexpr int kErrOutOfMemory = 4;

// Fixed line numbers of the failing steps.
inline constexpr int kLineFirstOpen = 32;
inline constexpr int kLineSampleArrays = 54;
inline constexpr int kLineSecondOpen = 55;
inline constexpr int kLineStatsArrays = 85;
inline constexpr int kLineSnrArray = 122;
inline constexpr int kLineInverseArrays = 144;
inline constexpr int kLineCombinedArrays = 198;
inline constexpr int kLineResultFile = 234;

// The text of an error number ("file not found"), or "" for an unknown number.
const char* error_text(int error_number);

// Composes the report of a failing step (E, L) or of a signal (line < 0) into
// out (at most cap - 1 characters, NUL-terminated); returns its length.
// Async-signal-safe.
std::size_t compose_failure_report(char* out, std::size_t cap, int error_number, int line);

// Runs the exit steps (the open output file ended behind its last complete
// line and closed, the pending report written to standard error) and ends the
// process with status.
[[noreturn]] void end_process(int status);

// A failing step: composes the report for (error_number, line), makes it the
// pending report and ends the process with error_number as exit status.
[[noreturn]] void abort_with_error(int error_number, int line);

// A handled signal: the report without line number and module, then the same
// exit steps.  Async-signal-safe.
[[noreturn]] void abort_with_signal(int error_number);

}  // namespace optcomb
