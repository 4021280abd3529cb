/*
 * Creates a lit material on the first request for a colour, value and kind and hands the same one
 * back afterwards, so a change made to a returned material shows on every part that shares it.
 */
#include "game/world/world_materials.hpp"

#include "engine/render/builtin_shaders.hpp"
#include "engine/render/shader.hpp"

namespace game {

engine::Ref<engine::Material> WorldMaterials::Make(const engine::Color& color, float value, bool glowing) {
    // The flag keeps the kinds apart: a value of 0.5 is the glossiness of a plain material but the
    // emission strength of a glowing one.
    Key key{color.r, color.g, color.b, color.a, value, glowing};
    if (auto found = cache_.find(key); found != cache_.end() && found->second) return found->second;
    auto material = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kLit));
    material->SetColor("_Color", color);
    if (glowing) {
        material->SetColor("_EmissionColor", engine::Color(color.r * value, color.g * value, color.b * value, 1));
        material->SetFloat("_Glossiness", 0.6f);
    } else {
        material->SetFloat("_Glossiness", value);
    }
    cache_[key] = material;
    return material;
}

engine::Ref<engine::Material> WorldMaterials::Lit(const engine::Color& color, float glossiness) {
    return Make(color, glossiness, false);
}

engine::Ref<engine::Material> WorldMaterials::Glowing(const engine::Color& color, float strength) {
    return Make(color, strength, true);
}

}  // namespace game
