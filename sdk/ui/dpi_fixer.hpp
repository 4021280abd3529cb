#pragma once
// Scales the canvas to the screen's density: density / 96, or 1 when the screen reports less than
// one dot per inch. Checks again every second, so a move to another screen is followed.

#include "engine/core/component.hpp"
#include "engine/ui/canvas_scaler.hpp"

namespace vellacor {

class DpiFixer : public engine::Component {
public:
    void FixDpi();

protected:
    void Awake() override { _canvasScaler = GetComponent<engine::CanvasScaler>(); }
    void Start() override;

private:
    engine::Ref<engine::CanvasScaler> _canvasScaler;
};

}  // namespace vellacor
