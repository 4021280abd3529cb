/*
 * Joins the stored fields and the fixed adapter name into one log line.
 */
#include "engine/ads/response_info.hpp"

namespace engine {

std::string ResponseInfo::ToString() const {
    return "{ ResponseId: " + responseId_ + ", Adapter: " + AdapterName() + ", CreativeId: " + creativeId_ +
           ", Server: " + server_ + " }";
}

}  // namespace engine
