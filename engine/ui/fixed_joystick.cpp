/*
 * Turns one press at a time into a deflection of length at most 1 and moves the handle to match.
 * The pointer_ field records who owns the stick: a finger id, the mouse, the UI events or nobody.
 * Update polls the input module for fingers and the mouse, while the pointer handlers serve only
 * the UI owner. Both paths go through Follow, which scales a screen point to base half sizes, and
 * then SetInput, which stores it. Dead zone, axis choice and snapping apply only on reading, so
 * input_ stays unshaped.
 */
#include "engine/ui/fixed_joystick.hpp"

#include <cmath>

#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"

namespace engine {

namespace {

// True when `object` is `root` or lies under it.
bool Within(const GameObject* object, const GameObject& root) {
    for (const Transform* t = object ? &object->Transform() : nullptr; t; t = t->Parent()) {
        if (&t->GameObject() == &root) return true;
    }
    return false;
}

bool Released(Touch::Phase phase) { return phase == Touch::Phase::Ended || phase == Touch::Phase::Canceled; }

}  // namespace

Ref<FixedJoystick> FixedJoystick::Create(const std::string& name, engine::GameObject& parent, float size) {
    // A corner radius of half the side makes the square panel a circle: size 240 gives radius 120,
    // and a handle 100.8 wide with radius 50.4.
    auto base = UiFactory::CreatePanel(name, parent, {size, size}, Color(1, 1, 1, 0.18f), size * 0.5f);
    base->SetOutline(2, Color(1, 1, 1, 0.35f));
    auto joystick = base->GameObject().AddComponent<FixedJoystick>();
    auto handle = UiFactory::CreatePanel("Handle", base->GameObject(), {size * 0.42f, size * 0.42f},
                                         Color(1, 1, 1, 0.55f), size * 0.21f);
    // Only the base catches rays: a press on the handle is a press on the joystick.
    handle->SetRaycastTarget(false);
    joystick->SetHandle(handle->GetComponent<RectTransform>());
    return joystick;
}

Rect FixedJoystick::ScreenRect() const {
    auto rect = GetComponent<RectTransform>();
    return rect ? rect->ScreenRect() : Rect();
}

bool FixedJoystick::Claims(glm::vec2 screenPoint) const {
    if (!ScreenRect().Contains(screenPoint)) return false;
    EventSystem* events = EventSystem::Current();
    // Without an event system there is nothing to ray cast, so the rectangle test alone decides.
    if (!events) return true;
    auto hits = events->RaycastAll(screenPoint);
    // Something drawn over the joystick takes the press; nothing catching rays there is fine.
    return hits.empty() || Within(hits.front().gameObject.Get(), GameObject());
}

void FixedJoystick::SetDeadZone(float deadZone) { deadZone_ = std::clamp(deadZone, 0.0f, 1.0f); }

void FixedJoystick::Follow(glm::vec2 screenPoint) {
    Rect rect = ScreenRect();
    glm::vec2 half = rect.Size() * 0.5f;
    // A base without area would divide by zero below, so the last deflection is kept.
    if (half.x <= 0 || half.y <= 0) return;
    // With a base 200 pixels wide centred at x = 300, a finger at x = 350 gives 0.5, and one at x
    // = 500 gives 2, cut to 1 below.
    glm::vec2 deflection = (screenPoint - rect.Center()) / half;
    float length = glm::length(deflection);
    SetInput(length > 1.0f ? deflection / length : deflection);
}

void FixedJoystick::SetInput(glm::vec2 deflection) {
    float length = glm::length(deflection);
    input_ = length > 1.0f ? deflection / length : deflection;
    // A NaN passes the length test unchanged and an infinite value becomes NaN in the division, so
    // this check has to come after both.
    if (!(std::isfinite(input_.x) && std::isfinite(input_.y))) input_ = glm::vec2(0.0f);
    if (RectTransform* handle = handle_.Get()) {
        auto base = GetComponent<RectTransform>();
        glm::vec2 half = base ? base->LocalRect().Size() * 0.5f : glm::vec2(0.0f);
        handle->SetAnchoredPosition(input_ * half * handleRange_);
    }
}

void FixedJoystick::Release() {
    pointer_ = kNoPointer;
    SetInput(glm::vec2(0.0f));
}

float FixedJoystick::Snap(float value, float other) const {
    // Without this a centred stick would reach the last line and read -1, because 0 > 0 is false.
    if (value == 0.0f) return 0.0f;
    // Within 22.5 degrees of the other axis this one reads 0.
    if (std::abs(other) > std::abs(value) * 2.41421356f) return 0.0f;
    // For example 0.3 beside 0.8 reads 0, since 0.3 * 2.414 is 0.72, but 0.4 beside 0.8 gives 0.97
    // and reads 1.
    return value > 0 ? 1.0f : -1.0f;
}

float FixedJoystick::Horizontal() const {
    // The dead zone measures the whole deflection, not this axis: with 0.2, an input of (0.1, 0.5)
    // still reads 0.1 here.
    if (glm::length(input_) < deadZone_ || axes_ == AxisOptions::Vertical) return 0.0f;
    return snapX_ ? Snap(input_.x, input_.y) : input_.x;
}

float FixedJoystick::Vertical() const {
    if (glm::length(input_) < deadZone_ || axes_ == AxisOptions::Horizontal) return 0.0f;
    return snapY_ ? Snap(input_.y, input_.x) : input_.y;
}

void FixedJoystick::Update() {
    if (pointer_ == kUiPointer) return;
    auto touches = Input::Touches();
    // The constants for mouse, UI and nobody are all negative, so zero and up is a finger id.
    if (pointer_ >= 0) {
        for (const Touch& touch : touches) {
            if (touch.fingerId != pointer_) continue;
            if (Released(touch.phase)) Release();
            else Follow(touch.position);
            return;
        }
        // The owning finger is no longer listed and no end phase was seen, so let go rather than
        // stay deflected.
        Release();
        return;
    }
    if (pointer_ == kMousePointer) {
        // A finger touching down ends a mouse hold, even with the button still down.
        if (touches.empty() && Input::GetMouseButton(0)) Follow(Input::MousePosition());
        else Release();
        return;
    }
    for (const Touch& touch : touches) {
        if (touch.phase == Touch::Phase::Began && Claims(touch.position)) {
            pointer_ = touch.fingerId;
            Follow(touch.position);
            return;
        }
    }
    if (touches.empty() && Input::GetMouseButtonDown(0) && Claims(Input::MousePosition())) {
        pointer_ = kMousePointer;
        Follow(Input::MousePosition());
    }
}

void FixedJoystick::OnPointerDown(const PointerEventData& data) {
    // A press the input module also reports is handled by Update, finger by finger.
    if (pointer_ != kNoPointer || Input::TouchCount() > 0 || Input::GetMouseButton(0)) return;
    pointer_ = kUiPointer;
    Follow(data.position);
}

void FixedJoystick::OnDrag(const PointerEventData& data) {
    if (pointer_ == kUiPointer) Follow(data.position);
}

void FixedJoystick::OnPointerUp(const PointerEventData&) {
    if (pointer_ == kUiPointer) Release();
}

// Update and the handlers may miss the end of a press while disabled, so ownership and deflection
// are dropped here.
void FixedJoystick::OnDisable() { Release(); }

}  // namespace engine
