// Entry point: hands the program's arguments to the stage sequence.
#include "driver/run_job.h"

#if defined(__SANITIZE_ADDRESS__)
#define OPTCOMB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OPTCOMB_ASAN 1
#endif
#endif

#ifdef OPTCOMB_ASAN
// In the sanitizer build an array that cannot be had must still end the run
// with "out of memory", as in the release build, not with the sanitizer's abort.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

int main(int argc, char** argv) {
    optcomb::run_job(argc, argv);
}
