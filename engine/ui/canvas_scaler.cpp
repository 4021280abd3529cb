/*
 * Rejects zero, negative and non-finite factors, since Canvas divides the screen size by the
 * factor.
 */
#include "engine/ui/canvas_scaler.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

void CanvasScaler::SetScaleFactor(float factor) {
    if (!std::isfinite(factor) || factor <= 0)
        throw std::invalid_argument("canvas scale factor must be above 0, got " + std::to_string(factor));
    scaleFactor_ = factor;
}

}  // namespace engine
