#include "engine/ui/canvas.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {
namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> canvases;
    return canvases;
}
}  // namespace

float Canvas::ScaleFactor() const {
    CanvasScaler* scaler = detail::FindComponent<CanvasScaler>(GameObject());
    return scaler ? scaler->ScaleFactor() : 1.0f;
}

Rect Canvas::CanvasRect() const {
    float scale = ScaleFactor();
    return {0, 0, float(Screen::Width()) / scale, float(Screen::Height()) / scale};
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    std::vector<Canvas*> sorted = Registry();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder_ < b->sortOrder_; });
    return sorted;
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) GameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() { Registry().push_back(this); }

void Canvas::OnDisable() { std::erase(Registry(), this); }

void Canvas::LateUpdate() {
    if (auto rect = GetComponent<RectTransform>()) LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

}  // namespace engine
