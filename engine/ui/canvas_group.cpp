/*
 * Clamps the alpha to 0..1 and decides whether an object may take input by climbing from it to the
 * root.
 */
#include "engine/ui/canvas_group.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {

void CanvasGroup::SetAlpha(float alpha) { alpha_ = std::clamp(alpha, 0.0f, 1.0f); }

bool CanvasGroup::AllowsInteraction(const engine::GameObject& object) {
    for (const engine::Transform* t = &object.Transform(); t; t = t->Parent()) {
        for (const auto& component : t->GameObject().Components()) {
            const CanvasGroup* group = detail::ComponentCast<CanvasGroup>(component.get());
            if (!group || group->IsDestroyed() || !group->Enabled()) continue;
            // Tested before the stop below, so a non-interactable group that ignores its parents
            // still forbids input.
            if (!group->interactable_) return false;
            if (group->ignoreParentGroups_) return true;
        }
    }
    return true;
}

}  // namespace engine
