// Runs the built tool as a user would: in a folder of its own, with arguments,
// stdin empty, and stdout/stderr captured into files of that folder's parent.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace optcomb::testing {

struct ToolRun {
    int status = -1;   // exit status, or 128 + signal
    std::string out;   // standard output
    std::string err;   // standard error
    long max_rss_kib = 0;  // peak resident memory of the tool
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Starts the tool in dir; stdout and stderr go to the given descriptors.  A
// plain fork (not a spawn that shares this process's memory until exec) keeps
// the test's own memory out of the tool's peak memory figure.
inline pid_t start_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        int out_fd, int err_fd) {
    std::string program = OPTCOMB_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string where = dir.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in_fd = ::open("/dev/null", O_RDONLY);
        if (in_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 ||
            ::chdir(where.c_str()) != 0)
            _exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

inline int wait_status(pid_t pid, long* max_rss_kib = nullptr) {
    int status = 0;
    struct rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    if (max_rss_kib != nullptr) *max_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Runs the tool to its end in dir.
inline ToolRun run_tool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    const std::filesystem::path out_path = dir.parent_path() / (dir.filename().string() + ".stdout");
    const std::filesystem::path err_path = dir.parent_path() / (dir.filename().string() + ".stderr");
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    const pid_t pid = start_tool(dir, args, out_fd, err_fd);
    ::close(out_fd);
    ::close(err_fd);
    if (pid > 0) run.status = wait_status(pid, &run.max_rss_kib);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}

// A fresh, empty folder for one run.
inline std::filesystem::path fresh_dir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("optcomb_e2e_" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace optcomb::testing
