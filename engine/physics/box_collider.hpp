#pragma once
// A box collider: `Size` is the full extent in local units (1 x 1 x 1 by default), centred on
// Center().

#include "engine/physics/collider.hpp"

namespace engine {

class BoxCollider : public Collider {
public:
    const glm::vec3& Size() const { return size_; }
    void SetSize(const glm::vec3& size);

private:
    glm::vec3 size_{1.0f};
};

}  // namespace engine
