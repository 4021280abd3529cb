#pragma once
// A mover that goes straight ahead along its own forward axis at testSpeed.

#include "engine/core/component.hpp"

namespace game {

class Contorl : public engine::Component {
public:
    float testSpeed = 10;

protected:
    void Update() override;
};

}  // namespace game
