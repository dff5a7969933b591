// Faults raised inside the process reach the same handling as signals sent
// from outside: an exhausted stack, an integer division by zero, an illegal
// instruction and abort() each end the run with their own report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "exit/exit_steps.h"
#include "exit/failure_report.h"
#include "exit/signal_handling.h"

namespace optcomb {
namespace {

// Each fault, run in a child that has the tool's signal handling installed.
volatile int sink = 0;
volatile bool keep_going = true;

int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return keep_going ? recurse(depth + 1) + frame[0] : 0;
}

void exhaust_stack() {
    // A small stack limit keeps the child quick.
    struct rlimit limit {
        1 << 20, 1 << 20
    };
    setrlimit(RLIMIT_STACK, &limit);
    sink = recurse(0);
}
void divide_by_zero() {
#if defined(__x86_64__) || defined(__i386__)
    // The processor's own division, which the compiler can neither fold nor check.
    int quotient;
    int remainder;
    __asm__ volatile("idivl %2" : "=a"(quotient), "=d"(remainder) : "r"(0), "a"(1), "d"(0));
    sink = quotient + remainder;
#else
    raise(SIGFPE);
#endif
}
void illegal_instruction() {
    __builtin_trap();
}
void call_abort() {
    std::abort();
}

struct FaultCase {
    const char* label;
    void (*fault)();
    int status;
};

std::string signal_report(int error_number) {
    char buf[256];
    return std::string(buf, compose_failure_report(buf, sizeof buf, error_number, -1));
}

class FaultInProcess : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInProcess, EndsWithItsSignalReport) {
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err_pipe[1], 2);
        install_signal_handling();
        GetParam().fault();
        _exit(99);
    }
    close(err_pipe[1]);
    std::string err;
    char buf[256];
    ssize_t n;
    while ((n = read(err_pipe[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<std::size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_EQ(err, signal_report(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(Table, FaultInProcess,
                         ::testing::Values(FaultCase{"ExhaustedStack", exhaust_stack, 12},
                                           FaultCase{"IntegerDivisionByZero", divide_by_zero, 11},
                                           FaultCase{"IllegalInstruction", illegal_instruction, 10},
                                           FaultCase{"Abort", call_abort, 14}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace optcomb
