#pragma once
// The placement of a UI object inside its parent's rectangle, beside the object's Transform (which
// gives the parent and the sibling order). Anchors (fractions of the parent rectangle) say where
// the corners hang; the pivot (a fraction of the own rectangle) is the point that the anchored
// position moves; the size delta is what the rectangle adds to the span between its anchors.
// All values are local canvas units, so re-parenting keeps the local placement.
//
// Rectangles are computed from the parents on each call. Canvas units are screen pixels divided
// by the canvas scale factor; both have their origin at the lower left with y up. The Transform's
// own position, rotation and scale take no part in UI placement.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class Canvas;

enum class Axis { Horizontal = 0, Vertical = 1 };

class RectTransform : public Component {
public:
    glm::vec2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(glm::vec2 value) { anchorMin_ = value; }
    glm::vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(glm::vec2 value) { anchorMax_ = value; }
    void SetAnchors(glm::vec2 min, glm::vec2 max) {
        anchorMin_ = min;
        anchorMax_ = max;
    }
    glm::vec2 Pivot() const { return pivot_; }
    void SetPivot(glm::vec2 value) { pivot_ = value; }
    glm::vec2 AnchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(glm::vec2 value) { anchoredPosition_ = value; }
    glm::vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(glm::vec2 value) { sizeDelta_ = value; }

    // Lower-left and upper-right corners relative to the anchors.
    glm::vec2 OffsetMin() const { return anchoredPosition_ - sizeDelta_ * pivot_; }
    glm::vec2 OffsetMax() const { return anchoredPosition_ + sizeDelta_ * (glm::vec2(1) - pivot_); }
    void SetOffsetMin(glm::vec2 value);
    void SetOffsetMax(glm::vec2 value);
    // Makes the rectangle `size` long along `axis` without moving the anchors or the pivot point.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Fills the parent: anchors at the corners, zero offsets.
    void Stretch();

    // The rectangle relative to the own pivot (lower-left corner at -pivot * size).
    Rect LocalRect() const;
    // The rectangle in canvas units of its root canvas.
    Rect CanvasRect() const;
    // The rectangle in screen pixels.
    Rect ScreenRect() const;
    bool ContainsScreenPoint(glm::vec2 screenPoint) const { return ScreenRect().Contains(screenPoint); }

    // The pivot point relative to the parent's pivot point (canvas units); setting it moves the
    // anchored position by the same amount.
    glm::vec2 LocalPosition() const;
    void SetLocalPosition(glm::vec2 position);

    // The RectTransform of the parent object, or nullptr.
    RectTransform* ParentRect() const;
    // The canvas at the root of this UI tree (this object's own, or the nearest parent's).
    Canvas* RootCanvas() const;
    float ScaleFactor() const;

    // The rectangle that a child with these values gets inside `parent` (both in the same units).
    static Rect Place(const Rect& parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                      glm::vec2 anchoredPosition, glm::vec2 sizeDelta);
    // This object's rectangle inside a given parent rectangle (the canvas for a canvas root).
    Rect PlaceIn(const Rect& parent) const;

private:
    glm::vec2 anchorMin_{0.5f};
    glm::vec2 anchorMax_{0.5f};
    glm::vec2 pivot_{0.5f};
    glm::vec2 anchoredPosition_{0.0f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
};

}  // namespace engine
