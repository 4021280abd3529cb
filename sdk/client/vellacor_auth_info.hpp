#pragma once
// The API key a client signs its requests with. Also the shape of the JSON key file
// ({"apiKey": "..."}). Never written to logs or error texts.

#include <string>

namespace vellacor {

class VellacorAuthInfo {
public:
    // Throws InvalidCredentialException("apiKey") for an empty or blank key, and for one holding
    // a control character other than tab (it could not be sent as a header).
    explicit VellacorAuthInfo(std::string apiKey);

    const std::string& ApiKey() const { return apiKey; }

private:
    std::string apiKey;
};

}  // namespace vellacor
