/*
 * Creates a root and lets the stored factory fill it while a BuildScope is open; without a factory
 * it throws.
 */
#include "engine/core/object_template.hpp"

#include <stdexcept>

#include "engine/core/build_scope.hpp"

namespace engine {

Ref<GameObject> ObjectTemplate::Instantiate(GameObject* parent) const {
    if (!factory_) throw std::logic_error("Template \"" + name_ + "\" has no factory");
    BuildScope scope;
    auto root = GameObject::Create(name_, parent);
    factory_(*root);
    return root;
}

}  // namespace engine
