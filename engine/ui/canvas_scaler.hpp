#pragma once
// The scale factor of the canvas on the same object: canvas units times the factor are screen
// pixels, so a factor of 2 draws everything twice as large.

#include "engine/core/component.hpp"

namespace engine {

class CanvasScaler : public Component {
public:
    float ScaleFactor() const { return scaleFactor_; }
    // Throws std::invalid_argument unless `factor` is a finite number above 0.
    void SetScaleFactor(float factor);

private:
    float scaleFactor_ = 1.0f;
};

}  // namespace engine
