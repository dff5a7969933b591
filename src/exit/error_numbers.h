// The kinds of failure a run can end with: their numbers (also the exit
// status), their texts and the signals that produce them, in one table; and
// the fixed line numbers of the steps that can fail.
#pragma once

#include <signal.h>

namespace optcomb {

// Error numbers of failing steps.
inline constexpr int kErrIllegalFunctionCall = 1;
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrFileIo = 3;
inline constexpr int kErrOutOfMemory = 4;
// A recording that cannot be read as its metadata says (refused in one line).
inline constexpr int kErrRecording = 5;

struct ErrorKind {
    int number;
    const char* text;
    int signo;  // the signal that ends the run with this number, or 0
};

// Every error number with its text.  The texts of the signals' numbers name
// the signal in double quotes.
inline constexpr ErrorKind kErrorKinds[] = {
    {kErrIllegalFunctionCall, "illegal function call", 0},
    {kErrFileNotFound, "file not found", 0},
    {kErrFileIo, "file I/O error", 0},
    {kErrOutOfMemory, "out of memory", 0},
    {kErrRecording, "recording refused", 0},
    {9, "\"interrupted\" signal", SIGINT},
    {10, "\"illegal instruction\" signal", SIGILL},
    {11, "\"floating point error\" signal", SIGFPE},
    {12, "\"segmentation violation\" signal", SIGSEGV},
    {13, "\"termination request\" signal", SIGTERM},
    {14, "\"abnormal termination\" signal", SIGABRT},
};

// The text of an error number ("file not found"), or "" for an unknown number.
constexpr const char* error_text(int error_number) {
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.number == error_number) return kind.text;
    return "";
}

// The error number a signal produces, or 0 for a signal the tool leaves alone.
constexpr int signal_error_number(int signo) {
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.signo != 0 && kind.signo == signo) return kind.number;
    return 0;
}

// The line number the failure report names for each step that can fail.
inline constexpr int kLineFirstOpen = 32;        // opening the input, first pass
inline constexpr int kLineSampleArrays = 54;     // time stamps and sample planes
inline constexpr int kLineSecondOpen = 55;       // opening the input, second pass
inline constexpr int kLineStatsArrays = 85;      // channel means, noise covariance
inline constexpr int kLineSnrArray = 122;        // the SNR of every channel
inline constexpr int kLineInverseArrays = 144;   // the inverse and both weight vectors
inline constexpr int kLineCombinedArrays = 198;  // the combined signal
inline constexpr int kLineResultFile = 234;      // creating and writing the result file

}  // namespace optcomb
