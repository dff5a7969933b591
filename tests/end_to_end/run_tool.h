// Runs the built tool as a user would: in a folder of its own, with arguments,
// stdin empty, and stdout/stderr captured into files of that folder's parent.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace optcomb::testing {

struct ToolRun {
    int status = -1;       // exit status, or 128 + signal
    std::string out;       // standard output
    std::string err;       // standard error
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

// A run that has not ended after this long is taken for a hang: it is killed
// and its status is kHung.
inline constexpr int kHangSeconds = 60;
inline constexpr int kHung = -2;

// The folder of this test program's runs.
inline std::filesystem::path runs_folder() {
    return std::filesystem::temp_directory_path() / ("optcomb_e2e_" + std::to_string(::getpid()));
}

// Conditions the tool is started under, besides its folder and arguments.
struct RunSetup {
    bool as_nobody = false;                // without root's rights (user and group 65534)
    bool close_stdout = false;             // standard output not open at all
    bool hangup_ignored = false;           // started as nohup starts a program
    rlim_t address_space = RLIM_INFINITY;  // RLIMIT_AS
    rlim_t file_size = RLIM_INFINITY;      // RLIMIT_FSIZE
    const char* stdin_path = "/dev/null";  // what standard input reads
    int hang_seconds = kHangSeconds;       // how long run_tool waits before it takes a hang
    rlim_t data_size = RLIM_INFINITY;      // RLIMIT_DATA
    std::string memory_group = {};         // a control group's folder to run in
    int threads = 0;  // OPTCOMB_THREADS for the tool; 0: that of the test program, if any
};

// Puts the setup in place in the child, before the tool is started.
inline bool apply_setup(const RunSetup& setup) {
    if (setup.hangup_ignored) ::signal(SIGHUP, SIG_IGN);
    if (!setup.memory_group.empty()) {
        // "0" moves the process that writes it.
        const int procs = ::open((setup.memory_group + "/cgroup.procs").c_str(), O_WRONLY);
        if (procs < 0 || ::write(procs, "0", 1) != 1) return false;
        ::close(procs);
    }
    if (setup.file_size != RLIM_INFINITY) {
        const struct rlimit limit { setup.file_size, setup.file_size };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    }
    if (setup.as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return false;
    if (setup.close_stdout) ::close(1);
    if (setup.address_space != RLIM_INFINITY) {
        const struct rlimit limit { setup.address_space, setup.address_space };
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
    }
    if (setup.data_size != RLIM_INFINITY) {
        const struct rlimit limit { setup.data_size, setup.data_size };
        if (::setrlimit(RLIMIT_DATA, &limit) != 0) return false;
    }
    return true;
}

// The tool's path for a run: the built tool, or for a run as nobody a copy in
// the tests' temporary folder, which nobody may reach wherever the build is
// (a clone under /root is closed to other users).
inline std::string tool_path(const RunSetup& setup) {
    if (!setup.as_nobody || ::geteuid() != 0) return OPTCOMB_BINARY;
    const std::filesystem::path copy = runs_folder() / "optcomb";
    if (!std::filesystem::exists(copy)) {
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(OPTCOMB_BINARY, copy);
        std::filesystem::permissions(copy.parent_path(), std::filesystem::perms(0755));
        std::filesystem::permissions(copy, std::filesystem::perms(0755));
    }
    return copy.string();
}

// Starts the tool in dir; stdout and stderr go to the given descriptors.  A
// plain fork (not a spawn that shares this process's memory until exec) keeps
// the test's own memory out of the tool's peak memory figure.
inline pid_t start_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        int out_fd, int err_fd, const RunSetup& setup = {}) {
    std::string program = tool_path(setup);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    // The work thread count of the setup, else that of the test program's own
    // environment, if any: its tests then run the tool with that many threads.
    if (setup.threads > 0)
        env_text.push_back("OPTCOMB_THREADS=" + std::to_string(setup.threads));
    else if (const char* threads = std::getenv("OPTCOMB_THREADS"))
        env_text.push_back(std::string("OPTCOMB_THREADS=") + threads);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string where = dir.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in_fd = ::open(setup.stdin_path, O_RDONLY);
        if (in_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 ||
            ::chdir(where.c_str()) != 0)
            _exit(126);
        // Signals as an interactive shell leaves them for a program it starts.
        for (int signo : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                          SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
            ::signal(signo, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A signal whose default action dumps core leaves no core file behind.
        const struct rlimit no_core { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (!apply_setup(setup)) _exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(126);
    }
    return pid;
}

inline int wait_status(pid_t pid, long* max_rss_kib = nullptr, int hang_seconds = kHangSeconds) {
    int status = 0;
    struct rusage usage {};
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return -1;
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > hang_seconds) {
            ::kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return kHung;
        }
        const struct timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
    if (max_rss_kib != nullptr) *max_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits until fd has something to read or its writer is gone; false when
// nothing comes within the hang limit (the tool is then taken for hung).
inline bool readable(int fd) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    return ::poll(&p, 1, kHangSeconds * 1000) == 1;
}

// Reads from fd until want bytes are in text (or its writer is gone).
inline void read_up_to(int fd, std::string& text, std::size_t want) {
    char buf[1 << 16];
    while (text.size() < want && readable(fd)) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - text.size()));
        if (n <= 0) return;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// Reads from fd until marker is in text; false when the writer went first.
inline bool read_until(int fd, std::string& text, const std::string& marker) {
    char buf[4096];
    while (text.find(marker) == std::string::npos) {
        if (!readable(fd)) return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Reads everything fd still gives into text.
inline void read_to_end(int fd, std::string& text) {
    read_up_to(fd, text, std::string::npos);
}

// Waits until the tool pid sleeps with the pipe it writes (read end fd)
// unchanged over several looks: it then waits for the pipe's reader.  A tool
// that ends instead, or does not come to wait within 10 seconds, is killed
// and reaped, and the answer is false.
inline bool wait_until_pipe_full(pid_t pid, int fd) {
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    int queued = -1;
    int steady = 0;
    for (int look = 0; look < 1000 && steady < 3; ++look) {
        const struct timespec pause { 0, 10000000 };
        ::nanosleep(&pause, nullptr);
        int now = 0;
        const std::string stat = read_file(stat_path);
        const std::size_t after_name = stat.rfind(") ");
        if (::ioctl(fd, FIONREAD, &now) != 0 || after_name == std::string::npos ||
            stat[after_name + 2] == 'Z')
            break;
        const bool sleeping = stat[after_name + 2] == 'S';
        steady = now == queued && now > 0 && sleeping ? steady + 1 : 0;
        queued = now;
    }
    if (steady >= 3) return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

// Runs the tool to its end in dir.
inline ToolRun run_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const RunSetup& setup = {}) {
    const std::filesystem::path out_path =
        dir.parent_path() / (dir.filename().string() + ".stdout");
    const std::filesystem::path err_path =
        dir.parent_path() / (dir.filename().string() + ".stderr");
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    const pid_t pid = start_tool(dir, args, out_fd, err_fd, setup);
    ::close(out_fd);
    ::close(err_fd);
    if (pid > 0) run.status = wait_status(pid, &run.max_rss_kib, setup.hang_seconds);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}

// A fresh, empty folder for one run.
inline std::filesystem::path fresh_dir(const std::string& name) {
    const std::filesystem::path dir = runs_folder() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// When the test program ends with every test passed, its runs' folder goes;
// after a failure it stays to be looked at.
class RunsFolderRemover : public ::testing::Environment {
   public:
    void TearDown() override {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ignored;
        std::filesystem::remove_all(runs_folder(), ignored);
    }
};
inline ::testing::Environment* const runs_folder_remover =
    ::testing::AddGlobalTestEnvironment(new RunsFolderRemover);

}  // namespace optcomb::testing
