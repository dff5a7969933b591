// The command tail: joined arguments, trimmed, lower-cased, with the first
// "fc=" option cut out; what remains is the input file name.
#include "driver/command_line.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "exit/exit_steps.h"
#include "input/number_conversion.h"
#include "output/report.h"

namespace optcomb {

namespace {

void trim_trailing_blanks(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

void trim_leading_blanks(std::string& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    s.erase(0, n);
}

// Letters of 7-bit characters are lower-cased as the locale says; bytes above
// 127 are kept as they are (their meaning depends on an encoding we do not know).
std::string lower_cased(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 128 && std::isupper(u)) {
            const int lower = std::tolower(u);
            if (lower < 128) c = static_cast<char>(lower);
        }
    }
    return out;
}

// Keeps characters [0, p) and [q + 1, end), then removes trailing blanks.
std::string cut_option(const std::string& s, std::size_t p, std::size_t q) {
    std::string out = s.substr(0, p);
    if (q + 1 < s.size()) out += s.substr(q + 1);
    trim_trailing_blanks(out);
    return out;
}

}  // namespace

RunOptions split_command_tail(const std::vector<std::string>& args) {
    // 1. The command tail: the arguments joined with one blank.
    std::string tail;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) tail += ' ';
        tail += args[i];
    }
    // 2. Trailing, then leading blanks.
    trim_trailing_blanks(tail);
    trim_leading_blanks(tail);
    // 3. Lower-case; the typed form keeps the same byte positions.
    const std::string lower = lower_cased(tail);

    RunOptions options;
    // 4. The first "fc=" and the blank that ends it.
    const std::size_t p = lower.find("fc=");
    if (p == std::string::npos) {
        options.input_name = lower;
        options.typed_name = tail;
        return options;
    }
    std::size_t q = lower.find(' ', p);
    if (q == std::string::npos) q = lower.size();
    options.fc = parse_number_prefix(std::string_view(lower).substr(p + 3, q - p - 3));
    options.input_name = cut_option(lower, p, q);
    options.typed_name = cut_option(tail, p, q);
    return options;
}

ProgramRequest program_request(const std::vector<std::string>& args) {
    if (args.size() != 1) return ProgramRequest::run;
    if (args[0] == "--help") return ProgramRequest::help;
    if (args[0] == "--version") return ProgramRequest::version;
    return ProgramRequest::run;
}

RunOptions parse_command_line(const std::vector<std::string>& args) {
    RunOptions options = split_command_tail(args);
    if (options.input_name.empty()) {
        print_filename_missing_line();
        end_process(0);
    }
    return options;
}

const std::string& input_open_name(const RunOptions& options) {
    if (options.typed_name == options.input_name) return options.input_name;
    struct stat st;
    if (::stat(options.input_name.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return options.typed_name;
    return options.input_name;
}

}  // namespace optcomb
