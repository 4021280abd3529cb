#pragma once
// Writes a painting to files for people to look at: the panorama (PNG), its depth map (PNG) and
// the six cube faces side by side in one PNG strip (right, left, up, down, front, back), as a
// viewer inside the sky would see them. Used by `skybox-service --paint`.

#include <cstdint>
#include <filesystem>
#include <string>

namespace service {

// Paints `prompt` in the style `styleId` (0: the default style) at `width` and writes OUT.png,
// OUT-depth.png and OUT-cube.png (with OUT = `out` without its extension). Returns the paths
// written, one a line; an unknown style is an std::invalid_argument.
std::string WritePaintingFiles(const std::string& prompt, int width, std::uint32_t seed,
                               const std::filesystem::path& out, int styleId = 0);

}  // namespace service
