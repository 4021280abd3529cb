#pragma once
// A capsule collider along the local Y axis: total `Height` (2 by default, caps included) and
// `Radius` (0.5), around Center().

#include "engine/physics/collider.hpp"

namespace engine {

class CapsuleCollider : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    float Height() const { return height_; }
    void SetHeight(float height);

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

}  // namespace engine
