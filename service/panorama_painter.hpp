#pragma once
// The procedural painter behind every skybox: an equirectangular panorama (2:1, top row first,
// the left edge looking along -Z and the middle along +Z) and its depth map, both pure functions
// of a SceneRecipe and a seed (mixed with the prompt's words, so two prompts never share their
// stars and clouds). Everything that varies with the azimuth is periodic and everything near the
// poles is computed from the view direction, so the picture has no seam where its edges meet
// and no pinching at the top or bottom. Rows are painted in parallel on the worker pool.

#include <cstdint>
#include <memory>
#include <vector>

#include "service/scene_recipe.hpp"

namespace service {

// Paints one scene at any width; the height is always half the width.
class PanoramaPainter {
public:
    PanoramaPainter(SceneRecipe recipe, std::uint32_t seed);

    // Linear-light RGB, three floats a pixel, with the sun and lit windows above 1 (for HDR files).
    std::vector<float> PaintLinear(int width) const;
    // Display colours: tone-mapped, styled, sRGB, three bytes a pixel.
    std::vector<std::uint8_t> PaintRgb8(int width) const;
    // Depth as 16-bit grey: bright near, dark far, 0 for the sky.
    std::vector<std::uint16_t> PaintDepth16(int width) const;

    const SceneRecipe& Recipe() const { return recipe_; }

    struct Parts;  // profiles and sky sprites worked out once per painter

private:
    SceneRecipe recipe_;
    std::uint32_t seed_;
    std::shared_ptr<const Parts> parts_;
};

// 16-bit depth reduced to 8 bits for ordinary PNGs.
std::vector<std::uint8_t> DepthTo8Bit(const std::vector<std::uint16_t>& depth);

}  // namespace service
