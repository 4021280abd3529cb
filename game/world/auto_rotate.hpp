#pragma once
// A decorative spinner: turns its object about its own vertical axis.

#include "engine/core/component.hpp"

namespace game {

class AutoRotate : public engine::Component {
public:
    float rotationSpeed = 20;  // degrees per second

protected:
    void Update() override;
};

}  // namespace game
