#pragma once
// The reply of the tip operation: one tip, or null.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/skybox/json_reader.hpp"

namespace vellacor {

struct SkyboxTip {
    std::optional<std::string> Tip;

    static SkyboxTip FromJson(const nlohmann::json& json) {
        JsonReader reader(json, "SkyboxTip");
        return {reader.OptionalText("tip")};
    }
};

}  // namespace vellacor
