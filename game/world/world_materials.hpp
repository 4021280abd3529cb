#pragma once
// Lit materials of the world by colour, made once per colour and shared by every part painted
// with it; lamps get an emissive colour so they glow when shown. The palette lives as long as
// the world's builder needs it; the materials live with the renderers that use them.

#include <map>
#include <tuple>

#include "engine/render/color.hpp"
#include "engine/render/material.hpp"

namespace game {

class WorldMaterials {
public:
    engine::Ref<engine::Material> Lit(const engine::Color& color, float glossiness = 0.3f);
    engine::Ref<engine::Material> Glowing(const engine::Color& color, float strength = 2.0f);

private:
    using Key = std::tuple<float, float, float, float, float, bool>;
    engine::Ref<engine::Material> Make(const engine::Color& color, float value, bool glowing);
    std::map<Key, engine::Ref<engine::Material>> cache_;
};

}  // namespace game
