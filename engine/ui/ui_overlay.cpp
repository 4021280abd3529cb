/*
 * Registers an overlay with RenderWorld while it is enabled; order_ is kept across a disable and
 * reused.
 */
#include "engine/ui/ui_overlay.hpp"

#include "engine/render/render_world.hpp"

namespace engine {

void UiOverlay::SetOrder(int order) {
    order_ = order;
    RenderWorld::SetOrder(*this, order);
}

void UiOverlay::OnEnable() { RenderWorld::Add(*this, order_); }
void UiOverlay::OnDisable() { RenderWorld::Remove(*this); }

}  // namespace engine
