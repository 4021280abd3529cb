#pragma once
// The ring around the control that has the keyboard or gamepad focus: a bright band between two
// dark ones, so that it stands out on light and on dark panels alike. Drawn over every canvas
// while the current event system's focus is visible; each EventSystem adds one to its object.

#include "engine/ui/ui_overlay.hpp"

namespace engine {

class FocusRing : public UiOverlay {
public:
    // The ring's outer edge lies this far outside the control (pixels at scale 1).
    static constexpr float kOffset = 4.0f;

    void DrawOverlay(UiPainter& painter, const Rect& screen) override;

protected:
    void Awake() override { SetOrder(1 << 20); }
};

}  // namespace engine
