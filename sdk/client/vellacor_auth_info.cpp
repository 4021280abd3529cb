#include "sdk/client/vellacor_auth_info.hpp"

#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

VellacorAuthInfo::VellacorAuthInfo(std::string apiKey) : apiKey(std::move(apiKey)) {
    if (IsBlank(this->apiKey)) throw InvalidCredentialException("apiKey");
}

}  // namespace vellacor
