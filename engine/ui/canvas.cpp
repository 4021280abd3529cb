#include "engine/ui/canvas.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/render/render_world.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {
float Canvas::ScaleFactor() const {
    CanvasScaler* scaler = detail::FindComponent<CanvasScaler>(GameObject());
    return scaler ? scaler->ScaleFactor() : 1.0f;
}

Rect Canvas::CanvasRect() const {
    float scale = ScaleFactor();
    return {0, 0, float(Screen::Width()) / scale, float(Screen::Height()) / scale};
}

void Canvas::SetSortOrder(int order) {
    sortOrder_ = order;
    RenderWorld::SetOrder(*this, order);
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    auto canvases = RenderWorld::Canvases();
    return {canvases.begin(), canvases.end()};
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) GameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() { RenderWorld::Add(*this, sortOrder_); }

void Canvas::OnDisable() { RenderWorld::Remove(*this); }

void Canvas::LateUpdate() {
    if (auto rect = GetComponent<RectTransform>()) LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

}  // namespace engine
