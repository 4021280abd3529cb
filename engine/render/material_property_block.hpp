#pragma once
// Per-renderer overrides of material values (depth scale and mode of one depth mesh) that leave
// the shared material untouched. A renderer keeps a copy of the block it is given.

#include <string_view>

#include <glm/vec4.hpp>

#include "engine/render/color.hpp"
#include "engine/render/property_sheet.hpp"
#include "engine/render/texture.hpp"

namespace engine {

class MaterialPropertyBlock {
public:
    void SetFloat(std::string_view name, float value) { values_.Set(name, value); }
    void SetInt(std::string_view name, int value) { values_.Set(name, value); }
    void SetColor(std::string_view name, const Color& value) { values_.Set(name, value); }
    void SetVector(std::string_view name, const glm::vec4& value) { values_.Set(name, value); }
    void SetTexture(std::string_view name, Ref<Texture> texture) { values_.Set(name, std::move(texture)); }

    // Unset values read as 0 (none for textures).
    float GetFloat(std::string_view name) const;
    int GetInt(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    glm::vec4 GetVector(std::string_view name) const;
    Ref<Texture> GetTexture(std::string_view name) const { return values_.GetTexture(name); }
    bool HasProperty(std::string_view name) const { return values_.Find(name) != nullptr; }

    void Clear() { values_.Clear(); }
    bool IsEmpty() const { return values_.Empty(); }
    const PropertySheet& Properties() const { return values_; }

private:
    PropertySheet values_;
};

}  // namespace engine
