/*
 * Keeps a list of the pointers holding the button and acts only when it goes from empty to one
 * entry or back to empty. Hold and Unhold make those changes, setting the pressed look, the
 * injected input button and the events together. Update feeds them fingers and the mouse, the
 * pointer handlers feed UI presses, and SetHeld feeds scripts, each under its own id.
 */
#include "engine/ui/hold_button.hpp"

#include <algorithm>

#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"

namespace engine {

namespace {

bool Within(const GameObject* object, const GameObject& root) {
    for (const Transform* t = object ? &object->Transform() : nullptr; t; t = t->Parent()) {
        if (&t->GameObject() == &root) return true;
    }
    return false;
}

}  // namespace

Ref<HoldButton> HoldButton::Create(const std::string& name, engine::GameObject& parent, const std::string& caption,
                                   glm::vec2 size) {
    auto image = UiFactory::CreatePanel(name, parent, size, UiTheme::SurfaceRaised(), UiTheme::CornerRadius());
    auto button = image->GameObject().AddComponent<HoldButton>();
    button->SetTargetGraphic(image);
    if (!caption.empty()) {
        auto label = UiFactory::CreateLabel("Text", image->GameObject(), caption, size, UiTheme::FontSize());
        auto rect = label->GetComponent<RectTransform>();
        // Anchors at opposite corners with no size delta make the label fill the button at
        // whatever size it has.
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        label->SetAlignment(TextAlignment::Center);
        label->SetWordWrapping(false);
        label->SetRaycastTarget(false);
    }
    return button;
}

bool HoldButton::Claims(glm::vec2 screenPoint) const {
    auto rect = GetComponent<RectTransform>();
    if (!rect || !rect->ContainsScreenPoint(screenPoint) || !IsInteractable()) return false;
    EventSystem* events = EventSystem::Current();
    if (!events) return true;
    auto hits = events->RaycastAll(screenPoint);
    return hits.empty() || Within(hits.front().gameObject.Get(), GameObject());
}

void HoldButton::Hold(int pointer) {
    // A pointer is listed once, so a single Unhold is enough to remove it.
    if (std::find(holders_.begin(), holders_.end(), pointer) != holders_.end()) return;
    holders_.push_back(pointer);
    if (holders_.size() != 1) return;
    // Fingers read through Input never reach Selectable's own pressed state: show it here.
    OverrideState(SelectionState::Pressed);
    if (!inputButton_.empty()) Input::InjectButton(inputButton_, true);
    onDown_.Raise();
}

void HoldButton::Unhold(int pointer) {
    auto found = std::find(holders_.begin(), holders_.end(), pointer);
    // OnPointerUp calls this even when its press was never recorded, so an unknown pointer must
    // not raise OnUp.
    if (found == holders_.end()) return;
    holders_.erase(found);
    if (!holders_.empty()) return;
    OverrideState(std::nullopt);
    if (!inputButton_.empty()) Input::InjectButton(inputButton_, false);
    onUp_.Raise();
}

void HoldButton::SetInputButton(std::string name) {
    // Checked before anything changes, so a throw leaves the old name and its held state intact.
    if (!name.empty()) Input::GetButton(name);  // throws for a name that is not a button
    // A change during a hold releases the old input button and presses the new one, so neither is
    // left in the wrong state.
    if (IsHeld() && !inputButton_.empty()) Input::InjectButton(inputButton_, false);
    inputButton_ = std::move(name);
    if (IsHeld() && !inputButton_.empty()) Input::InjectButton(inputButton_, true);
}

void HoldButton::SetHeld(bool held) {
    if (held) Hold(kScriptPointer);
    else Unhold(kScriptPointer);
}

void HoldButton::Update() {
    auto touches = Input::Touches();
    // Fingers that lifted, or are gone, let go.
    std::vector<int> gone;
    for (int pointer : holders_) {
        // UI and script holders do not appear in the polled input; they end through OnPointerUp,
        // SetHeld(false) or OnDisable.
        if (pointer == kUiPointer || pointer == kScriptPointer) continue;
        // Stays false for a finger missing from the list, which releases it just like an ended
        // one.
        bool down = false;
        if (pointer == kMousePointer) {
            down = touches.empty() && Input::GetMouseButton(0);
        } else {
            for (const Touch& touch : touches) {
                if (touch.fingerId == pointer)
                    down = touch.phase != Touch::Phase::Ended && touch.phase != Touch::Phase::Canceled;
            }
        }
        if (!down) gone.push_back(pointer);
    }
    // Unhold erases from holders_, so it cannot run inside the loop above. Releases come before
    // new presses: if the only finger lifts as another lands in the same frame, OnUp fires and
    // then OnDown.
    for (int pointer : gone) Unhold(pointer);
    for (const Touch& touch : touches) {
        if (touch.phase == Touch::Phase::Began && Claims(touch.position)) Hold(touch.fingerId);
    }
    if (touches.empty() && Input::GetMouseButtonDown(0) && Claims(Input::MousePosition())) Hold(kMousePointer);
}

void HoldButton::OnPointerDown(const PointerEventData& data) {
    // The base class runs first in every case, so clicks and its own state work even when Update
    // does the holding.
    Button::OnPointerDown(data);
    // Presses the input module reports are Update's, finger by finger.
    if (Input::TouchCount() > 0 || Input::GetMouseButton(0) || !IsInteractable()) return;
    Hold(kUiPointer);
}

void HoldButton::OnPointerUp(const PointerEventData& data) {
    Button::OnPointerUp(data);
    Unhold(kUiPointer);
}

void HoldButton::OnDisable() {
    Button::OnDisable();
    bool held = !holders_.empty();
    // Emptied before OnUp is raised, so a subscriber sees IsHeld() false, and several holders end
    // with a single OnUp.
    holders_.clear();
    if (!held) return;
    OverrideState(std::nullopt);
    if (!inputButton_.empty()) Input::InjectButton(inputButton_, false);
    onUp_.Raise();
}

}  // namespace engine
