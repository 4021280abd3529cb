#pragma once
// Internal to engine/ui: a cast from Component to one of the UI's classes or interfaces for the
// per-frame walks. dynamic_cast costs a type-name comparison per base on every call, which
// dominated layout and drawing; this remembers, per concrete class, where (or whether) the wanted
// base sits and applies that offset. Sound for classes without virtual bases, which the
// components are. Main thread only.

#include <cstddef>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"

namespace engine::detail {

template <class T>
T* ComponentCast(Component* component) {
    constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    static std::unordered_map<const std::type_info*, std::ptrdiff_t> offsets;
    if (!component) return nullptr;
    const std::type_info* type = &typeid(*component);
    auto found = offsets.find(type);
    if (found == offsets.end()) {
        T* cast = dynamic_cast<T*>(component);
        std::ptrdiff_t offset = cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(component) : kNone;
        found = offsets.emplace(type, offset).first;
    }
    if (found->second == kNone) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(component) + found->second);
}

// The first live component of `object` that is a T.
template <class T>
T* FindComponent(const GameObject& object) {
    for (const auto& component : object.Components()) {
        if (component->IsDestroyed()) continue;
        if (T* found = ComponentCast<T>(component.get())) return found;
    }
    return nullptr;
}

}  // namespace engine::detail
