#pragma once
// The reply of the delete and cancel operations: "success" as the service words it, or "error".

#include <string>

#include <nlohmann/json.hpp>

#include "sdk/skybox/json_reader.hpp"

namespace vellacor {

struct SkyboxOperation {
    std::string Success;
    std::string Error;

    static SkyboxOperation FromJson(const nlohmann::json& json) {
        JsonReader reader(json, "SkyboxOperation");
        return {reader.Text("success"), reader.Text("error")};
    }
};

}  // namespace vellacor
