#pragma once
// The Khronos glTF validator (npm package gltf-validator), run with node on one file. It lives
// in build/tools (scripts/install-deps puts it there), or where $VELLACOR_GLTF_VALIDATOR says.

#include <filesystem>
#include <string>

namespace support {

struct GltfValidation {
    bool available = false;
    std::string unavailableReason;  // why the validator could not run (for GTEST_SKIP)
    int errors = 0, warnings = 0, infos = 0;
    std::string report;  // every message, one a line
};

GltfValidation ValidateGltf(const std::filesystem::path& file);

}  // namespace support
