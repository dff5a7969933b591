// Entry point: hands the program's arguments to the stage sequence.
#include <string>
#include <vector>

#include "driver/run_job.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    optcomb::run_job(args);
}
