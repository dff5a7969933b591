// Handling of the six termination signals: each ends the run with its own
// error number (9 to 14) and a failure report without line number.
#pragma once

namespace optcomb {

// The error number a handled signal produces, or 0 for signals left alone.
int signal_error_number(int signo);

// Installs the handlers on an alternate stack (so that an exhausted stack is
// still reported) and ignores SIGPIPE.  Called once at start-up.
void install_signal_handling();

}  // namespace optcomb
