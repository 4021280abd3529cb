#pragma once
// A sphere collider of `Radius` (0.5 by default) around Center(); scaled by the largest axis of
// the world scale.

#include "engine/physics/collider.hpp"

namespace engine {

class SphereCollider : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);

private:
    float radius_ = 0.5f;
};

}  // namespace engine
