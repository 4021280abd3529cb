#pragma once
// A shader plus the values of its inputs. Materials are made from a shader or copied from another
// material (shader and every value); a property that is not set reads as the shader's default.
// HasProperty() answers from the shader's declarations, as the device's program would.

#include <string_view>

#include <glm/vec4.hpp>

#include "engine/core/object.hpp"
#include "engine/render/color.hpp"
#include "engine/render/property_sheet.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture.hpp"

namespace engine {

class Material : public Object {
public:
    // Throws std::invalid_argument when `shader` is none.
    explicit Material(Ref<Shader> shader);
    // A copy of `source`: its name, shader and every value set on it.
    explicit Material(const Material& source);
    Material& operator=(const Material&) = delete;

    const Ref<Shader>& GetShader() const { return shader_; }
    // Keeps the values set so far.
    void SetShader(Ref<Shader> shader);

    bool HasProperty(std::string_view name) const;

    void SetFloat(std::string_view name, float value);
    void SetInt(std::string_view name, int value);
    void SetColor(std::string_view name, const Color& value);
    void SetVector(std::string_view name, const glm::vec4& value);
    void SetTexture(std::string_view name, Ref<Texture> texture);
    float GetFloat(std::string_view name) const;
    int GetInt(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    glm::vec4 GetVector(std::string_view name) const;
    // The texture set under `name`, or none.
    Ref<Texture> GetTexture(std::string_view name) const;

    // The texture of the shader's main texture property.
    Ref<Texture> MainTexture() const { return GetTexture(MainTextureName()); }
    void SetMainTexture(Ref<Texture> texture) { SetTexture(MainTextureName(), std::move(texture)); }
    const std::string& MainTextureName() const;

    // The values set on this material (devices read them together with the shader defaults).
    const PropertySheet& Properties() const { return values_; }
    // Grows with every change, so that a device knows when to read the values again.
    std::uint64_t Version() const { return version_; }

private:
    const ShaderProperty* Declared(std::string_view name) const;
    void Changed() { ++version_; }

    Ref<Shader> shader_;
    PropertySheet values_;
    std::uint64_t version_ = 1;
};

}  // namespace engine
