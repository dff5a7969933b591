// The stage sequence of one run, from the command line to the result file.
#pragma once

#include <string>
#include <vector>

namespace optcomb {

// Fixes the numeric environment and locale, installs signal handling and runs
// every stage in order; ends the process itself (it does not return).
[[noreturn]] void run_job(const std::vector<std::string>& args);

}  // namespace optcomb
