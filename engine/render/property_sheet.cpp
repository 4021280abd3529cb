/*
 * Keeps one typed value per name and reads it back through Find(). The numeric, colour and vector
 * reads try the exact type first, then the one type they convert from, and leave `out` untouched
 * when they return false. Set() replaces value and type together, so the last write decides which
 * reads succeed.
 */
#include "engine/render/property_sheet.hpp"

#include <cmath>

namespace engine {

void PropertySheet::Set(std::string_view name, PropertyValue value) {
    // The map's std::less<> compares a string_view directly, so a std::string is built only for a
    // new name.
    auto it = values_.find(name);
    if (it != values_.end()) {
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(name), std::move(value));
    }
}

const PropertyValue* PropertySheet::Find(std::string_view name) const {
    auto it = values_.find(name);
    // The pointer stays valid while the entry exists, and a later Set() of the same name changes
    // the value behind it.
    return it == values_.end() ? nullptr : &it->second;
}

bool PropertySheet::Remove(std::string_view name) {
    auto it = values_.find(name);
    if (it == values_.end()) return false;
    values_.erase(it);
    return true;
}

bool PropertySheet::TryGetFloat(std::string_view name, float& out) const {
    const PropertyValue* value = Find(name);
    if (!value) return false;
    if (auto f = std::get_if<float>(value)) {
        out = *f;
        return true;
    }
    if (auto i = std::get_if<int>(value)) {
        // Large integers lose precision: 16777217 reads as 16777216.
        out = float(*i);
        return true;
    }
    return false;
}

bool PropertySheet::TryGetInt(std::string_view name, int& out) const {
    const PropertyValue* value = Find(name);
    if (!value) return false;
    if (auto i = std::get_if<int>(value)) {
        out = *i;
        return true;
    }
    if (auto f = std::get_if<float>(value)) {
        // Rounds to the nearest integer, halves away from zero: 2.7 reads as 3 and -2.5 as -3,
        // where a plain cast would cut them to 2 and -2.
        out = int(std::lround(*f));
        return true;
    }
    return false;
}

bool PropertySheet::TryGetColor(std::string_view name, Color& out) const {
    const PropertyValue* value = Find(name);
    if (!value) return false;
    if (auto c = std::get_if<Color>(value)) {
        out = *c;
        return true;
    }
    if (auto v = std::get_if<glm::vec4>(value)) {
        // Components are taken over in order, without scaling or clamping.
        out = {v->x, v->y, v->z, v->w};
        return true;
    }
    return false;
}

bool PropertySheet::TryGetVector(std::string_view name, glm::vec4& out) const {
    const PropertyValue* value = Find(name);
    if (!value) return false;
    if (auto v = std::get_if<glm::vec4>(value)) {
        out = *v;
        return true;
    }
    if (auto c = std::get_if<Color>(value)) {
        out = {c->r, c->g, c->b, c->a};
        return true;
    }
    return false;
}

Ref<Texture> PropertySheet::GetTexture(std::string_view name) const {
    const PropertyValue* value = Find(name);
    if (!value) return nullptr;
    if (auto t = std::get_if<Ref<Texture>>(value)) return *t;
    return nullptr;
}

}  // namespace engine
