#pragma once
// The wrapper around one skybox in the replies of "imagine/requests/{id}" ({"request": record})
// and "imagine/favorite/{id}" ({"imagine": record}).

#include <nlohmann/json.hpp>

#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/skybox_info.hpp"

namespace vellacor {

struct SkyboxInfoRequest {
    SkyboxInfoPtr SkyboxInfo;

    // The object under "request", else the one under "imagine"; JsonReadError when neither holds
    // an object.
    static SkyboxInfoRequest FromJson(const nlohmann::json& json) {
        JsonReader reader(json, "SkyboxInfoRequest");
        for (const char* member : {"request", "imagine"}) {
            if (const auto* value = reader.Find(member); value && !value->is_null()) {
                return {SkyboxInfo::FromJson(*value)};
            }
        }
        throw JsonReadError("The reply holds no skybox (\"request\" or \"imagine\")");
    }
};

}  // namespace vellacor
