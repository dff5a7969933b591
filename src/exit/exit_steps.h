// How a run ends: the exit steps that every ending runs, the ways of ending
// with a failure report, and the ending by a signal's own default action.
#pragma once

#include <string_view>

#include "exit/ending_signals.h"
#include "exit/write_fully.h"

namespace optcomb {

// The console's line on its way to standard output: the exit steps complete
// a line of which the system has taken a part, and leave out one not begun.
extern LinesUnderWay console_line;

// Runs the exit steps (the open output file ended behind its last complete
// line and closed, a console line begun completed, the pending report written
// to standard error) and ends the process with status.
[[noreturn]] OPTCOMB_SIGNAL_SAFE void end_process(int status);

// A failing step: composes the report for (error_number, line), makes it the
// pending report and ends the process with error_number as exit status.
[[noreturn]] void abort_with_error(int error_number, int line);

// A refused recording: the pending report is the one line "optcomb: "
// followed by text (cut to the report's room), and the process ends with
// error_number as exit status.
[[noreturn]] void abort_with_refusal(int error_number, std::string_view text);

// A handled signal: the report without line number and module, then the same
// exit steps.  Async-signal-safe.
[[noreturn]] OPTCOMB_SIGNAL_SAFE void abort_with_signal(int error_number);

// A caught signal ends the run: a signal of the error table as
// abort_with_signal does; any other after the exit steps without a report,
// by its own default action, so that the caller sees the process end by that
// signal (128 + its number in a shell).  Async-signal-safe.
[[noreturn]] OPTCOMB_SIGNAL_SAFE void end_by_signal(int signo);

// True once the exit steps have begun: from then on a signal only makes the
// ending's waits give up.  Async-signal-safe.
bool ending_begun();

}  // namespace optcomb
