#include "sdk/ui/hide_after_click.hpp"

#include "engine/core/game_object.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor {
namespace {

// The primary pointer as the event system saw it this frame, or, in a scene without one, as the
// input has it.
bool Held() {
    if (auto* events = engine::EventSystem::Current()) return events->PrimaryHeld();
    return engine::Input::GetMouseButton(0);
}

bool ReleasedThisFrame() {
    if (auto* events = engine::EventSystem::Current()) return events->PrimaryReleasedThisFrame();
    return engine::Input::GetMouseButtonUp(0);
}

glm::vec2 PointerPosition() {
    if (auto* events = engine::EventSystem::Current()) return events->PointerPosition();
    return glm::vec2(engine::Input::MousePosition());
}

}  // namespace

void HideAfterClick::OnEnable() { StartRoutine([this]() -> engine::Routine { return WatchForClick(); }); }

engine::Routine HideAfterClick::WatchForClick() {
    // The press or release that opened the popup belongs to the opener.
    while (Held() || ReleasedThisFrame()) co_await engine::EndOfFrame{};
    for (;;) {
        if (ReleasedThisFrame()) {
            bool outside = true;
            if (auto rect = GetComponent<engine::RectTransform>()) outside = !rect->ContainsScreenPoint(PointerPosition());
            if (!_ignoreClicksInsideRect || outside) {
                co_await engine::EndOfFrame{};
                GameObject().SetActive(false);
                co_return;
            }
        }
        co_await engine::NextFrame{};
    }
}

}  // namespace vellacor
