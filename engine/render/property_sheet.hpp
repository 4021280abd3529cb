#pragma once
// Named shader inputs (floats, integers, colours, vectors, textures): the storage behind Material
// and MaterialPropertyBlock, and what a device reads to set its uniforms.

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <glm/vec4.hpp>

#include "engine/core/object.hpp"
#include "engine/render/color.hpp"
#include "engine/render/texture.hpp"

namespace engine {

using PropertyValue = std::variant<float, int, Color, glm::vec4, Ref<Texture>>;

class PropertySheet {
public:
    void Set(std::string_view name, PropertyValue value);
    const PropertyValue* Find(std::string_view name) const;
    bool Remove(std::string_view name);
    void Clear() { values_.clear(); }
    bool Empty() const { return values_.empty(); }
    std::size_t Size() const { return values_.size(); }
    const std::map<std::string, PropertyValue, std::less<>>& Values() const { return values_; }

    // Typed reads; numbers convert between float and int, colours and vectors between each other.
    bool TryGetFloat(std::string_view name, float& out) const;
    bool TryGetInt(std::string_view name, int& out) const;
    bool TryGetColor(std::string_view name, Color& out) const;
    bool TryGetVector(std::string_view name, glm::vec4& out) const;
    // The texture, or none (unset, or not a texture).
    Ref<Texture> GetTexture(std::string_view name) const;

private:
    std::map<std::string, PropertyValue, std::less<>> values_;
};

}  // namespace engine
