#include "sdk/ui/hide_after_click.hpp"

#include "engine/core/game_object.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor {
namespace {

bool Held() {
    auto* events = engine::EventSystem::Current();
    return events && events->PrimaryHeld();
}

bool ReleasedThisFrame() {
    auto* events = engine::EventSystem::Current();
    return events && events->PrimaryReleasedThisFrame();
}

}  // namespace

void HideAfterClick::OnEnable() { StartRoutine([this]() -> engine::Routine { return WatchForClick(); }); }

engine::Routine HideAfterClick::WatchForClick() {
    // The press or release that opened the popup belongs to the opener.
    while (Held() || ReleasedThisFrame()) co_await engine::EndOfFrame{};
    for (;;) {
        if (ReleasedThisFrame()) {
            bool outside = true;
            if (auto rect = GetComponent<engine::RectTransform>(); rect && engine::EventSystem::Current())
                outside = !rect->ContainsScreenPoint(engine::EventSystem::Current()->PointerPosition());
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
