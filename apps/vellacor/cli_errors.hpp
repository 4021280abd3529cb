#pragma once
// The failures of the command line that are not the service's: a command line that cannot be
// understood (exit status 2) and the API key problems the client cannot get past (exit status 3).

#include <stdexcept>
#include <string>

namespace vellacor::cli {

// The command line is wrong; the message says what and how to put it right.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit statuses of the program.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,
    kExitUsage = 2,
    kExitKey = 3,
    kExitInterrupted = 130,
};

}  // namespace vellacor::cli
