/*
 * Raises a failed response as an exception or, on request, logs a successful one.
 */
#include "sdk/client/rest_exception.hpp"

#include "engine/core/log.hpp"
#include "sdk/client/string_extensions.hpp"

namespace vellacor {

// The base class is initialised before response_, so the dump is taken while `response` is still
// whole; the move comes after.
RestException::RestException(vellacor::RestResponse response, std::string_view message,
                             std::exception_ptr innerException)
    : VellacorException(IsBlank(message) ? response.ToString() : std::string(message), std::move(innerException)),
      response_(std::make_shared<const vellacor::RestResponse>(std::move(response))) {}

void Validate(const RestResponse& response, bool debug, std::string_view methodName) {
    if (!response.Successful()) throw RestException(response);
    if (debug) engine::Log::Info(response.ToString(methodName));
}

}  // namespace vellacor
