#pragma once
// Internal to engine/ui: visits the active objects of one canvas in draw order (parents before
// children, siblings in order), with each object's rectangles, clip, alpha and ray-cast
// blocking already resolved. Nested canvases are skipped: they are canvases of their own.

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_mask.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine::detail {

struct UiNode {
    engine::GameObject* object = nullptr;
    RectTransform* rect = nullptr;
    Graphic* graphic = nullptr;  // the first enabled graphic, if any
    Rect canvasRect;
    Rect screenRect;
    Rect clip;  // screen pixels
    bool clipped = false;
    float alpha = 1;
    bool blocksRaycasts = true;
    float scale = 1;
};

template <class Visit>
void WalkObject(engine::GameObject& object, const UiNode& parent, bool isRoot, Visit& visit) {
    if (!object.ActiveInHierarchy()) return;
    UiNode node = parent;
    node.object = &object;
    node.rect = nullptr;
    node.graphic = nullptr;
    bool hasMask = false;
    for (const auto& component : object.Components()) {
        Component* c = component.get();
        if (c->IsDestroyed()) continue;
        if (auto* rect = ComponentCast<RectTransform>(c)) {
            node.rect = rect;
        } else if (auto* graphic = ComponentCast<Graphic>(c)) {
            if (!node.graphic && graphic->Enabled()) node.graphic = graphic;
        } else if (auto* group = ComponentCast<CanvasGroup>(c)) {
            if (!group->Enabled()) continue;
            node.alpha = (group->IgnoreParentGroups() ? 1.0f : node.alpha) * group->Alpha();
            if (!group->BlocksRaycasts()) node.blocksRaycasts = false;
            else if (group->IgnoreParentGroups()) node.blocksRaycasts = true;
        } else if (ComponentCast<RectMask>(c)) {
            hasMask = c->Enabled();
        } else if (!isRoot && ComponentCast<Canvas>(c)) {
            return;
        }
    }
    if (!node.rect) return;  // not a UI object: nothing below it is placed
    node.canvasRect = isRoot ? parent.canvasRect : node.rect->PlaceIn(parent.canvasRect);
    node.screenRect = node.canvasRect.Scaled(node.scale);
    if (hasMask) {
        node.clip = node.clipped ? node.clip.Intersect(node.screenRect) : node.screenRect;
        node.clipped = true;
    }
    if (!visit(node)) return;
    const auto& children = object.Children();
    for (std::size_t k = 0; k < children.size(); ++k) {
        if (engine::GameObject* child = children[k].Get()) WalkObject(*child, node, false, visit);
    }
    visit.Leave(node);
}

// `visit(node)` returns whether to descend; `visit.Leave(node)` follows the children.
template <class Visit>
void WalkCanvas(Canvas& canvas, Visit& visit) {
    UiNode root;
    root.scale = canvas.ScaleFactor();
    root.canvasRect = canvas.CanvasRect();
    WalkObject(canvas.GameObject(), root, true, visit);
}

}  // namespace engine::detail
