// How a run ends: the exit steps that every ending runs, and the two ways of
// ending with a failure report.
#pragma once

namespace optcomb {

// The endings run from signal handlers, where the address sanitizer's own
// bookkeeping before a call that does not return would allocate, and could
// wait forever for a lock that the interrupted code holds: they are left
// uninstrumented.
#define OPTCOMB_SIGNAL_SAFE __attribute__((no_sanitize("address")))

// Runs the exit steps (the open output file ended behind its last complete
// line and closed, the pending report written to standard error) and ends the
// process with status.
[[noreturn]] OPTCOMB_SIGNAL_SAFE void end_process(int status);

// A failing step: composes the report for (error_number, line), makes it the
// pending report and ends the process with error_number as exit status.
[[noreturn]] void abort_with_error(int error_number, int line);

// A handled signal: the report without line number and module, then the same
// exit steps.  Async-signal-safe.
[[noreturn]] OPTCOMB_SIGNAL_SAFE void abort_with_signal(int error_number);

}  // namespace optcomb
