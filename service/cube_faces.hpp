#pragma once
// Equirectangular panorama to the six faces of a cube, for the cube-map exports and for looking
// at paintings as a viewer inside the cube would. Faces follow the usual cube-map orientation
// (+X right, -X left, +Y up, -Y down, +Z front, -Z back) and are sampled bilinearly, wrapping
// around the panorama's vertical edges.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace service {

// Face names in the order EquirectToCubeFaces returns them.
inline constexpr std::array<std::string_view, 6> kCubeFaceNames{
    "cube_right", "cube_left", "cube_up", "cube_down", "cube_front", "cube_back"};

// `rgb`: width x height, 3 bytes a pixel, top row first. Each face is size x size RGB.
std::array<std::vector<std::uint8_t>, 6> EquirectToCubeFaces(const std::uint8_t* rgb, int width,
                                                             int height, int size);

}  // namespace service
