#pragma once
// The root of a UI tree shown over the whole screen. Its rectangle is the screen divided by the
// scale factor of the CanvasScaler on the same object (1 without one). Canvases draw and take
// pointer input in ascending sort order, so the highest sort order is on top. Each frame, in
// LateUpdate, the canvas lays its tree out (LayoutRebuilder), before anything is drawn. While
// active and enabled it is in the RenderWorld's Canvases(), which the frame composer's UI pass
// and the EventSystem read.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class Canvas : public Component {
public:
    int SortOrder() const { return sortOrder_; }
    void SetSortOrder(int order);
    float ScaleFactor() const;
    // The screen in canvas units: (0, 0, screen width / scale, screen height / scale).
    Rect CanvasRect() const;

    // The enabled canvases on active objects, lowest sort order first (ties in enabling order).
    // A copy of RenderWorld::Canvases().
    static std::vector<Canvas*> ActiveCanvases();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    int sortOrder_ = 0;
};

}  // namespace engine
