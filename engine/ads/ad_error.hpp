#pragma once
// Why an ad did not load: a code, the text for the log and the domain that raised it.

#include <string>

namespace engine {

class AdError {
public:
    enum Code {
        InternalError = 0,   // the creative could not be used (bad JSON, picture, address)
        InvalidRequest = 1,  // no ad server set, an empty ad unit
        NetworkError = 2,    // the server could not be reached or answered with an error
        NoFill = 3,          // the server has no ad for this unit
    };

    AdError(Code code, std::string message, std::string domain = "engine.ads")
        : code_(code), message_(std::move(message)), domain_(std::move(domain)) {}

    Code GetCode() const { return code_; }
    const std::string& GetMessage() const { return message_; }
    const std::string& GetDomain() const { return domain_; }
    // "Code: 2, Message: ..., Domain: engine.ads"
    std::string ToString() const;

private:
    Code code_;
    std::string message_;
    std::string domain_;
};

}  // namespace engine
