#pragma once
// The error raised for an unsuccessful response. It carries the response (status 403 means the
// service rejected the key); its message is the caller's, or the response's dump when none is
// given. Validate() turns every unsuccessful response of an endpoint operation into one.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/client/rest_response.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

class RestException : public VellacorException {
public:
    // A blank `message` means the dump of `response` (without a method name).
    explicit RestException(vellacor::RestResponse response, std::string_view message = {},
                           std::exception_ptr innerException = nullptr);

    const vellacor::RestResponse& RestResponse() const { return *response_; }

private:
    std::shared_ptr<const vellacor::RestResponse> response_;
};

// Throws RestException (message: the dump) when `response` is not successful; otherwise, with
// `debug`, writes the dump with `methodName` to the information log. Successful responses are
// never logged without `debug`.
void Validate(const RestResponse& response, bool debug = false, std::string_view methodName = {});

}  // namespace vellacor
