#include "game/world/world_lighting.hpp"

#include "engine/core/transform.hpp"

namespace game {

engine::Ref<engine::GameObject> BuildWorldLighting() {
    auto sun = engine::GameObject::Create("Sun");
    sun->Transform().SetEulerAngles({50, -35, 0});
    return sun;
}

}  // namespace game
