#pragma once
// Clears the developer console every clearInterval seconds of game time.

#include "engine/core/component.hpp"

namespace game {

class ConsoleClear : public engine::Component {
public:
    float clearInterval = 1.0f;
    float timeSinceLastClear = 0.0f;

protected:
    void Update() override;
};

}  // namespace game
