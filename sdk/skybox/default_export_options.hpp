#pragma once
// The built-in export kinds of the Skybox service, made once per process. Generation exports
// Equirectangular_JPG and DepthMap_PNG when the caller names none.

#include <vector>

#include "sdk/skybox/skybox_export_option.hpp"

namespace vellacor {

class DefaultExportOptions {
public:
    static const SkyboxExportOption& Equirectangular_JPG();   // 1 "JPG" equirectangular-jpg
    static const SkyboxExportOption& Equirectangular_PNG();   // 2 "PNG" equirectangular-png
    static const SkyboxExportOption& CubeMap_Roblox_PNG();    // 3 cube-map-roblox-png
    static const SkyboxExportOption& HDRI_HDR();              // 4 hdri-hdr
    static const SkyboxExportOption& HDRI_EXR();              // 5 hdri-exr
    static const SkyboxExportOption& DepthMap_PNG();          // 6 depth-map-png
    static const SkyboxExportOption& Video_LandScape_MP4();   // 7 video-landscape-mp4
    static const SkyboxExportOption& Video_Portrait_MP4();    // 8 video-portrait-mp4
    static const SkyboxExportOption& Video_Square_MP4();      // 9 video-square-mp4
    static const SkyboxExportOption& CubeMap_PNG();           // 10 cube-map-default-png

    // All ten, by Id.
    static const std::vector<SkyboxExportOption>& All();
    // The option with this Key or decimal Id text ("hdri-hdr" or "4"); nullptr when none.
    static const SkyboxExportOption* Find(std::string_view keyOrId);
};

}  // namespace vellacor
