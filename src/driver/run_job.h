// The stage sequence of one run, from the command line to the result file.
#pragma once

namespace optcomb {

// Fixes the numeric environment and locale, installs signal handling and runs
// every stage in order on the program's arguments (argv[1 ..]); ends the
// process itself (it does not return).  Nothing is allocated before the
// handling of a lack of memory is in place.
[[noreturn]] void run_job(int argc, char** argv);

}  // namespace optcomb
