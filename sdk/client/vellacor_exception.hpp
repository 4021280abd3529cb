#pragma once
// The error kinds of the service client. VellacorException is the general error (a plain message,
// also used for failures the service reports); the others name what went wrong with the key or an
// argument. RestException (rest_exception.hpp) derives from VellacorException too. Cancellation is
// engine::OperationCanceledError, never one of these.

#include <exception>
#include <stdexcept>
#include <string>

namespace vellacor {

// General error with a plain message; may carry the error that caused it.
class VellacorException : public std::runtime_error {
public:
    explicit VellacorException(const std::string& message, std::exception_ptr innerException = nullptr)
        : std::runtime_error(message), innerException_(std::move(innerException)) {}

    const std::exception_ptr& InnerException() const { return innerException_; }

private:
    std::exception_ptr innerException_;
};

// An API key that is absent or blank where one is required ("apiKey"), or no key record at all.
class InvalidCredentialException : public VellacorException {
public:
    using VellacorException::VellacorException;
};

// No usable authentication for a client.
class AuthenticationException : public VellacorException {
public:
    using VellacorException::VellacorException;
};

// An argument whose value is not acceptable.
class ArgumentException : public VellacorException {
public:
    using VellacorException::VellacorException;
};

// A required argument that was not given.
class ArgumentNullException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

}  // namespace vellacor
