// Golden runs: every folder of tests/data holds the inputs of one run, its
// arguments (file "args", one per line) and the exact expected standard
// output, standard error, exit status and every file the run creates; each
// run with 1, 2 and 7 threads (OPTCOMB_THREADS), which give the same bytes.
//
// When an output changes on purpose, run the tests with
// OPTCOMB_REWRITE_GOLDEN=1 in the environment: each case then writes what the
// tool gives now into its expected/ folder instead of comparing, and passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "run_tool.h"

namespace optcomb {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

const fs::path data_dir = OPTCOMB_TEST_DATA_DIR;

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir))
        if (entry.is_directory() && fs::exists(entry.path() / "args"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> read_args(const fs::path& file) {
    std::vector<std::string> args;
    std::istringstream in(read_file(file));
    std::string line;
    while (std::getline(in, line)) args.push_back(line);
    return args;
}

// Files below dir (relative names), leaving out the given ones.
std::set<std::string> files_below(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).string());
    return files;
}

bool rewriting() {
    const char* flag = std::getenv("OPTCOMB_REWRITE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

// Replaces the case's expected/ folder by what the run gave.
void rewrite_expected(const fs::path& expected, const fs::path& run_dir,
                      const std::set<std::string>& created, const testing::ToolRun& run) {
    fs::remove_all(expected);
    fs::create_directories(expected);
    testing::write_file(expected / "stdout", run.out);
    testing::write_file(expected / "stderr", run.err);
    testing::write_file(expected / "status", std::to_string(run.status) + "\n");
    for (const std::string& f : created) {
        fs::create_directories((expected / f).parent_path());
        fs::copy_file(run_dir / f, expected / f);
    }
}

class GoldenRun : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(GoldenRun, MatchesEveryByte) {
    const std::string& name = std::get<0>(GetParam());
    const int threads = std::get<1>(GetParam());
    // The expected bytes are written by the runs of one thread alone.
    if (rewriting() && threads != 1) return;
    const fs::path source = data_dir / name;
    const fs::path expected = source / "expected";
    const fs::path run_dir = testing::fresh_dir(name + "_" + std::to_string(threads));
    std::set<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (name == "args" || name == "expected") continue;
        fs::copy(entry.path(), run_dir / name, fs::copy_options::recursive);
    }
    inputs = files_below(run_dir);

    testing::RunSetup setup;
    setup.threads = threads;
    const testing::ToolRun run = testing::run_tool(run_dir, read_args(source / "args"), setup);
    // Created or changed by the run: an input that the run overwrote counts.
    std::set<std::string> created;
    for (const std::string& f : files_below(run_dir))
        if (!inputs.count(f) || read_file(run_dir / f) != read_file(source / f)) created.insert(f);
    if (rewriting()) {
        rewrite_expected(expected, run_dir, created, run);
        fs::remove_all(run_dir);
        return;
    }

    EXPECT_EQ(run.out, read_file(expected / "stdout"));
    EXPECT_EQ(run.err, read_file(expected / "stderr"));
    EXPECT_EQ(std::to_string(run.status) + "\n", read_file(expected / "status"));
    std::set<std::string> wanted = files_below(expected);
    wanted.erase("stdout");
    wanted.erase("stderr");
    wanted.erase("status");
    EXPECT_EQ(created, wanted);
    for (const std::string& f : wanted)
        EXPECT_EQ(read_file(run_dir / f), read_file(expected / f)) << f;
    fs::remove_all(run_dir);
}

INSTANTIATE_TEST_SUITE_P(Data, GoldenRun,
                         ::testing::Combine(::testing::ValuesIn(case_names()),
                                            ::testing::Values(1, 2, 7)),
                         [](const ::testing::TestParamInfo<GoldenRun::ParamType>& info) {
                             return std::get<0>(info.param) + "_Threads" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace optcomb
