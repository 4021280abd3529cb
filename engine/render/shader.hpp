#pragma once
// Shaders by name with the properties they declare, so that materials answer HasProperty() as
// the real shader would and know their defaults. The device pairs a shader with its own program
// by name. The engine's built-in shaders are registered on first use (builtin_shaders.hpp).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/object.hpp"
#include "engine/render/device_resource.hpp"
#include "engine/render/texture.hpp"

namespace engine {

enum class ShaderPropertyType { Color, Vector, Float, Int, Texture };

struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    // Colour, vector, float (x) and int (x) defaults.
    glm::vec4 defaultValue{0.0f};
    // For texture properties.
    TextureDimension textureDimension = TextureDimension::Tex2D;
};

class Shader : public Object {
public:
    // `mainTexture` names the property Material::MainTexture() uses ("" for "_MainTex").
    Shader(std::string name, std::vector<ShaderProperty> properties, std::string mainTexture = "");

    // The registered shader of that name, or none.
    static Ref<Shader> Find(std::string_view name);
    // Adds a shader to the registry, replacing one of the same name; returns it.
    static Ref<Shader> Register(std::string name, std::vector<ShaderProperty> properties,
                                std::string mainTexture = "");

    bool HasProperty(std::string_view name) const { return FindProperty(name) != nullptr; }
    const ShaderProperty* FindProperty(std::string_view name) const;
    std::span<const ShaderProperty> Properties() const { return properties_; }
    const std::string& MainTextureName() const { return mainTexture_; }

    DeviceData& Device() { return device_; }

protected:
    void OnDestroy() override { device_.Reset(); }

private:
    std::vector<ShaderProperty> properties_;
    std::string mainTexture_;
    DeviceData device_;
};

}  // namespace engine
