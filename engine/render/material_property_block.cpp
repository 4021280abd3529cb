/*
 * Each getter turns a failed typed read into zero or Color::Clear(), whether the name is unset or
 * holds a type that does not convert, so only HasProperty() tells an unset value from a stored
 * zero.
 */
#include "engine/render/material_property_block.hpp"

namespace engine {

float MaterialPropertyBlock::GetFloat(std::string_view name) const {
    float value = 0;
    return values_.TryGetFloat(name, value) ? value : 0.0f;
}

int MaterialPropertyBlock::GetInt(std::string_view name) const {
    int value = 0;
    return values_.TryGetInt(name, value) ? value : 0;
}

Color MaterialPropertyBlock::GetColor(std::string_view name) const {
    Color value;
    return values_.TryGetColor(name, value) ? value : Color::Clear();
}

glm::vec4 MaterialPropertyBlock::GetVector(std::string_view name) const {
    glm::vec4 value;
    return values_.TryGetVector(name, value) ? value : glm::vec4(0.0f);
}

}  // namespace engine
