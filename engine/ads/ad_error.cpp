/*
 * Formats an ad error as one line, its code as a number.
 */
#include "engine/ads/ad_error.hpp"

namespace engine {

std::string AdError::ToString() const {
    return "Code: " + std::to_string(int(code_)) + ", Message: " + message_ + ", Domain: " + domain_;
}

}  // namespace engine
