#include "sdk/client/vellacor_auth_info.hpp"

#include <algorithm>

#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

namespace {

// The key goes out as a header value, where control characters (other than tab) cannot appear.
bool HoldsControlCharacter(const std::string& key) {
    return std::any_of(key.begin(), key.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

}  // namespace

VellacorAuthInfo::VellacorAuthInfo(std::string apiKey) : apiKey(std::move(apiKey)) {
    if (IsBlank(this->apiKey) || HoldsControlCharacter(this->apiKey)) throw InvalidCredentialException("apiKey");
}

}  // namespace vellacor
