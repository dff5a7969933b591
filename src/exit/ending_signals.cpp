// The sets of the signals that end a run, and the mask the run started with.
#include "exit/ending_signals.h"

#include <signal.h>

namespace optcomb {

namespace {

sigset_t startup_mask;
volatile bool kept = false;

}  // namespace

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&](int signo) { sigaddset(&set, signo); });
    return set;
}

void keep_startup_signal_mask() {
    sigprocmask(SIG_SETMASK, nullptr, &startup_mask);
    kept = true;
}

sigset_t waiting_signal_mask() {
    if (kept) return startup_mask;
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for_each_ending_signal([&](int signo) { sigdelset(&mask, signo); });
    return mask;
}

}  // namespace optcomb
