/*
 * Keeps the built-in export options in one table that the named accessors and Find share. An
 * accessor picks its row by position, while Find searches by key or id, so the order of rows
 * matters only to the accessors.
 */
#include "sdk/skybox/default_export_options.hpp"

#include <string>

namespace vellacor {

const std::vector<SkyboxExportOption>& DefaultExportOptions::All() {
    // Built on the first call and not changed afterwards, so references and pointers into it stay
    // good until the process exits.
    static const std::vector<SkyboxExportOption> options{
        {"JPG", 1, "equirectangular-jpg", false},
        {"PNG", 2, "equirectangular-png", false},
        {"Cube Map - Roblox", 3, "cube-map-roblox-png", true},
        {"HDRI HDR", 4, "hdri-hdr", true},
        {"HDRI EXR", 5, "hdri-exr", true},
        {"Depth Map", 6, "depth-map-png", true},
        {"Video Landscape", 7, "video-landscape-mp4", true},
        {"Video Portrait", 8, "video-portrait-mp4", true},
        {"Video Square", 9, "video-square-mp4", true},
        {"Cube Map - Default", 10, "cube-map-default-png", true},
    };
    return options;
}

// The position is the id less one: id 1 is row 0 and id 10 is row 9. A row inserted in the middle
// would shift every accessor after it.
const SkyboxExportOption& DefaultExportOptions::Equirectangular_JPG() { return All()[0]; }
const SkyboxExportOption& DefaultExportOptions::Equirectangular_PNG() { return All()[1]; }
const SkyboxExportOption& DefaultExportOptions::CubeMap_Roblox_PNG() { return All()[2]; }
const SkyboxExportOption& DefaultExportOptions::HDRI_HDR() { return All()[3]; }
const SkyboxExportOption& DefaultExportOptions::HDRI_EXR() { return All()[4]; }
const SkyboxExportOption& DefaultExportOptions::DepthMap_PNG() { return All()[5]; }
const SkyboxExportOption& DefaultExportOptions::Video_LandScape_MP4() { return All()[6]; }
const SkyboxExportOption& DefaultExportOptions::Video_Portrait_MP4() { return All()[7]; }
const SkyboxExportOption& DefaultExportOptions::Video_Square_MP4() { return All()[8]; }
const SkyboxExportOption& DefaultExportOptions::CubeMap_PNG() { return All()[9]; }

// The comparison is exact, including case: "4" finds the HDR row, "04" finds nothing. The pointer
// belongs to the table and must not be freed.
const SkyboxExportOption* DefaultExportOptions::Find(std::string_view keyOrId) {
    for (const auto& option : All()) {
        if (option.Key() == keyOrId || std::to_string(option.Id()) == keyOrId) return &option;
    }
    return nullptr;
}

}  // namespace vellacor
