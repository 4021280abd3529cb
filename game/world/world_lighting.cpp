#include "game/world/world_lighting.hpp"

#include "engine/core/transform.hpp"
#include "engine/render/light.hpp"
#include "engine/render/render_settings.hpp"

namespace game {

engine::Ref<engine::GameObject> BuildWorldLighting() {
    auto sun = engine::GameObject::Create("Sun");
    sun->Transform().SetEulerAngles({50, -35, 0});
    auto light = sun->AddComponent<engine::Light>();
    light->SetType(engine::LightType::Directional);
    light->SetColor(engine::Color(1.0f, 0.95f, 0.86f, 1));
    light->SetIntensity(1.1f);
    // The ambient light follows the scene's sky, whichever it is now.
    engine::DynamicGI::UpdateEnvironment();
    return sun;
}

}  // namespace game
