#pragma once
// The files behind export types that are more than a copy of the panorama: Radiance HDR and
// OpenEXR from linear light, and zips of six cube faces. Writers return bytes or write through a
// temporary name in the same folder, so a reader never sees half a file.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace service {

// Radiance RGBE (".hdr"), uncompressed scanlines, top row first; `rgb` is linear, 3 floats a pixel.
std::vector<std::uint8_t> EncodeRadianceHdr(const float* rgb, int width, int height);

// True when this build can write OpenEXR files.
bool CanWriteOpenExr();
// Half-float RGB OpenEXR at `path` (written to a temporary file, then renamed).
void WriteOpenExr(const std::filesystem::path& path, const float* rgb, int width, int height);

// A zip of the six cube faces as PNGs named cube_right.png ... cube_back.png, written atomically.
void WriteCubeMapZip(const std::filesystem::path& path, const std::uint8_t* rgb, int width,
                     int height, int faceSize);

}  // namespace service
