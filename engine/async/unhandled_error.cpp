/*
 * Holds one process-wide handler for errors nobody awaited and turns exceptions into text. Reports
 * go to the installed handler, or to stderr while none is set.
 */
#include "engine/async/unhandled_error.hpp"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace engine {
namespace {
std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}
UnhandledErrorHandler& Handler() {
    static UnhandledErrorHandler handler;
    return handler;
}
}  // namespace

void SetUnhandledErrorHandler(UnhandledErrorHandler handler) {
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

void ReportUnhandledError(std::exception_ptr error, std::string_view context) {
    UnhandledErrorHandler handler;
    {
        // Copying the handler and releasing the lock before the call lets a handler report or
        // replace the handler itself without deadlocking on this non-recursive mutex.
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) {
        handler(error, context);
        return;
    }
    // A string_view need not be null-terminated, so its length is passed explicitly.
    std::fprintf(stderr, "Unhandled error in %.*s: %s\n", static_cast<int>(context.size()),
                 context.data(), ErrorMessage(error).c_str());
}

std::string ErrorMessage(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace engine
