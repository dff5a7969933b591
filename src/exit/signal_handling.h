// The signals that end a run: those of the error table end it with their own
// error number and a failure report; every other signal whose default action
// ends the process ends it by that action, after the same exit steps.
#pragma once

namespace optcomb {

// Installs the handlers on an alternate stack (so that an exhausted stack is
// still reported) and ignores SIGPIPE and SIGXFSZ.  A signal outside the
// error table that the run was started with ignored (as nohup does with
// SIGHUP) stays ignored.  Called once at start-up.
void install_signal_handling();

}  // namespace optcomb
