/*
 * Holds a shader and a set of values by property name. Setters store the value and then call
 * Changed(), without checking that the shader declares the name. Number, colour and vector getters
 * look in the material's own values first, then at the default the shader declares, and end at
 * zero; GetTexture looks only in the material's own values.
 */
#include "engine/render/material.hpp"

#include <cmath>
#include <stdexcept>

namespace engine {

Material::Material(Ref<Shader> shader) : shader_(std::move(shader)) {
    // The parameter was moved from in the initialiser list, so the test has to read the member.
    if (!shader_) throw std::invalid_argument("a material needs a shader");
    SetName(shader_->Name());
}

// Both materials refer to the same shader object. The Object base is built from the name alone,
// not copied from the source.
Material::Material(const Material& source)
    : Object(source.Name()), shader_(source.shader_), values_(source.values_) {}

void Material::SetShader(Ref<Shader> shader) {
    if (!shader) throw std::invalid_argument("a material needs a shader");
    // Stored values are kept, so a name set under the old shader still has its value under the new
    // one.
    shader_ = std::move(shader);
    Changed();
}

bool Material::HasProperty(std::string_view name) const { return Declared(name) != nullptr; }

const ShaderProperty* Material::Declared(std::string_view name) const {
    return shader_ ? shader_->FindProperty(name) : nullptr;
}

const std::string& Material::MainTextureName() const {
    static const std::string fallback = "_MainTex";
    return shader_ ? shader_->MainTextureName() : fallback;
}

void Material::SetFloat(std::string_view name, float value) {
    values_.Set(name, value);
    Changed();
}
void Material::SetInt(std::string_view name, int value) {
    values_.Set(name, value);
    Changed();
}
void Material::SetColor(std::string_view name, const Color& value) {
    values_.Set(name, value);
    Changed();
}
void Material::SetVector(std::string_view name, const glm::vec4& value) {
    values_.Set(name, value);
    Changed();
}
void Material::SetTexture(std::string_view name, Ref<Texture> texture) {
    values_.Set(name, std::move(texture));
    Changed();
}

float Material::GetFloat(std::string_view name) const {
    float value = 0;
    if (values_.TryGetFloat(name, value)) return value;
    const ShaderProperty* declared = Declared(name);
    return declared ? declared->defaultValue.x : 0.0f;
}

int Material::GetInt(std::string_view name) const {
    int value = 0;
    if (values_.TryGetInt(name, value)) return value;
    const ShaderProperty* declared = Declared(name);
    // Declared defaults are floats, so the value is rounded, not truncated: 2.9999 gives 3 instead
    // of 2.
    return declared ? int(std::lround(declared->defaultValue.x)) : 0;
}

Color Material::GetColor(std::string_view name) const {
    Color value;
    if (values_.TryGetColor(name, value)) return value;
    const ShaderProperty* declared = Declared(name);
    // A default-constructed Color has alpha 1, so an undeclared name returns Clear() to get zero
    // in alpha too.
    if (!declared) return Color::Clear();
    const glm::vec4& v = declared->defaultValue;
    return {v.x, v.y, v.z, v.w};
}

glm::vec4 Material::GetVector(std::string_view name) const {
    glm::vec4 value;
    if (values_.TryGetVector(name, value)) return value;
    const ShaderProperty* declared = Declared(name);
    return declared ? declared->defaultValue : glm::vec4(0.0f);
}

Ref<Texture> Material::GetTexture(std::string_view name) const { return values_.GetTexture(name); }

}  // namespace engine
