#pragma once
// A template from which copies (rows of a list, cars, markers) are made: a factory that builds a
// fresh object tree on a given root. Instantiate runs it inside a BuildScope, so the copy's
// components are awoken after the factory has wired them.

#include <functional>
#include <string>

#include "engine/core/game_object.hpp"

namespace engine {

class ObjectTemplate {
public:
    using Factory = std::function<void(GameObject& root)>;

    ObjectTemplate() = default;
    ObjectTemplate(std::string name, Factory factory)
        : name_(std::move(name)), factory_(std::move(factory)) {}

    bool IsValid() const { return static_cast<bool>(factory_); }
    const std::string& Name() const { return name_; }
    // A new tree named after the template under `parent` (or a root of the active scene).
    Ref<GameObject> Instantiate(GameObject* parent = nullptr) const;
    Ref<GameObject> Instantiate(const Ref<GameObject>& parent) const {
        return Instantiate(parent.Get());
    }

private:
    std::string name_;
    Factory factory_;
};

}  // namespace engine
