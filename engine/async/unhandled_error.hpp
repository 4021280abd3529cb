#pragma once
// Where failures that nobody awaits end up (fire-and-forget tasks, callbacks, routines). The
// default handler writes to stderr; the engine's log installs itself here at start-up.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

using UnhandledErrorHandler = std::function<void(std::exception_ptr, std::string_view context)>;

void SetUnhandledErrorHandler(UnhandledErrorHandler handler);
void ReportUnhandledError(std::exception_ptr error, std::string_view context);
// The message of an exception_ptr ("unknown error" for non-standard exceptions).
std::string ErrorMessage(const std::exception_ptr& error);

}  // namespace engine
