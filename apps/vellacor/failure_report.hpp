#pragma once
// Turns what a command threw into the program's exit status and a message on stderr that says
// what went wrong and what to do: usage errors (2), a missing or rejected API key (3, with where
// keys are looked for; the key itself is never shown), Ctrl-C (130), and service or transport
// errors (1: what failed, the status and the service's reason in a line or two; the whole
// request/response dump only with --debug).

#include <exception>
#include <string>
#include <string_view>

namespace vellacor::cli {

// Where the key lookup looks, in its order, and how to set a key.
std::string KeyLookupHelp();

// `interrupted`: Ctrl-C was pressed while the command ran. `usedKeyOption`: the key came from
// --api-key rather than the lookup. `debug`: --debug was given (the response dump is printed).
int ReportFailure(const std::exception_ptr& error, std::string_view command, bool interrupted,
                  bool usedKeyOption, bool debug = false);

// The failure as a JSON record for --json output: {"error": `report` (what ReportFailure
// wrote, without the program's prefix), "exit_status": `exitStatus`, "http_status": the
// service's status when a request failed with one}.
std::string FailureJson(const std::exception_ptr& error, std::string_view report, int exitStatus);

}  // namespace vellacor::cli
