#pragma once
// Something drawn over everything else of a frame, after every canvas: a full-screen
// interstitial, a fade to black between scenes, a debug read-out. Derive from it and paint in
// DrawOverlay with the same painter the canvases use (screen pixels, y up); while the component
// is active and enabled, the frame composer's overlay pass calls it every frame, lowest Order()
// first. Overlays take no pointer input: put the controls an overlay needs (an interstitial's
// close button) on a canvas of a high sort order.

#include "engine/core/component.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class UiPainter;

class UiOverlay : public Component {
public:
    int Order() const { return order_; }
    void SetOrder(int order);

    // Paints the overlay over `screen` (0, 0, width, height).
    virtual void DrawOverlay(UiPainter& painter, const Rect& screen) = 0;

protected:
    // Derived classes that override these call them first.
    void OnEnable() override;
    void OnDisable() override;

private:
    int order_ = 0;
};

}  // namespace engine
