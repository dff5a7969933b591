// The command line: the input file name and the optional "fc=" option.
#pragma once

#include <string>
#include <vector>

namespace optcomb {

struct RunOptions {
    std::string input_name;  // trimmed, lower-cased, option removed; never empty
    std::string typed_name;  // the same name with the letter case as typed
    double fc = 0.0;         // shift frequency in Hz, 0 when absent
};

// --help or --version as the only argument asks for the program's usage or
// version instead of a run.
enum class ProgramRequest { run, help, version };
ProgramRequest program_request(const std::vector<std::string>& args);

// The result of taking the command tail apart; input_name may be empty.
RunOptions split_command_tail(const std::vector<std::string>& args);

// Turns the program's arguments (without the program's own name) into
// RunOptions.  With no file name it prints "filename missing" and ends the
// process with status 0.
RunOptions parse_command_line(const std::vector<std::string>& args);

// The name to open the input by: input_name, or the name as typed when no file
// of the lower-cased name exists and the typed one differs.
const std::string& input_open_name(const RunOptions& options);

}  // namespace optcomb
