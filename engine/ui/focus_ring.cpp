#include "engine/ui/focus_ring.hpp"

#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_painter.hpp"

namespace engine {

void FocusRing::DrawOverlay(UiPainter& painter, const Rect&) {
    EventSystem* events = EventSystem::Current();
    if (!events || !events->FocusVisible()) return;
    auto rect = events->CurrentSelectedGameObject()->GetComponent<RectTransform>();
    if (!rect) return;
    Rect r = rect->ScreenRect();
    auto grown = [&](float by) { return Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by); };
    const Color dark(0.02f, 0.02f, 0.05f, 1.0f);
    const Color bright(1.0f, 0.82f, 0.0f, 1.0f);  // amber: high contrast to black, white and the blues
    painter.StrokeRect(grown(kOffset + 1), dark, 7.0f, 6.0f);
    painter.StrokeRect(grown(kOffset), bright, 6.0f, 4.0f);
}

}  // namespace engine
