/*
 * Each Update polls the pad and turns it into actions on the on-screen buttons. Triggers and stick
 * are levels, which Follow turns into holding and letting go; the other buttons act once, on the
 * frame they go down. The private flags remember what the pad itself holds, so that OnDisable can
 * release exactly that.
 */
#include "game/world/gamepad_controls.hpp"

#include "engine/input/gamepad.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/world/world_keys.hpp"

namespace game {

using engine::Gamepad;
using engine::GamepadAxis;
using engine::GamepadButton;

void GamepadControls::OnEnable() { Gamepad::SetMenuNavigation(false); }

// A hint that is already set is kept. The label hangs 12 units below the top centre and ignores
// raycasts, so it does not block touches.
void GamepadControls::Start() {
    if (!canvas || hint) return;
    auto label = engine::UiFactory::CreateLabel("GamepadHint", canvas->GameObject(), "A Drive \u00b7 B Exit \u00b7 Start Menu",
                                                {420, 36}, 20);
    auto rect = label->GetComponent<engine::RectTransform>();
    rect->SetAnchors({0.5f, 1}, {0.5f, 1});
    rect->SetPivot({0.5f, 1});
    rect->SetAnchoredPosition({0, -12});
    label->SetRaycastTarget(false);
    hint = engine::RefTo(label->GameObject());
    hint->SetActive(false);
}

void GamepadControls::OnDisable() {
    if (hint) hint->SetActive(false);
    Gamepad::SetMenuNavigation(true);
    // Leaving with a trigger pulled must not leave a pedal held.
    Follow(gasButton, false, gas_);
    Follow(brakeButton, false, brake_);
    Follow(leftButton, false, left_);
    Follow(rightButton, false, right_);
    // Released here only if the pad's own press is still down.
    if (jump_) engine::Input::InjectButton("Jump", false);
    jump_ = false;
}

// Calls SetHeld only when the wanted state changes, so an idle pad does not let go of a pedal held
// by a finger or key. A button that is hidden or disabled mid-hold counts as not pushed and is
// released on the next call.
void GamepadControls::Follow(const engine::Ref<engine::HoldButton>& button, bool pushed, bool& holding) {
    bool usable = button && button->IsActiveAndEnabled();
    bool hold = pushed && usable;
    if (hold == holding) return;
    holding = hold;
    if (button) button->SetHeld(hold);
}

void GamepadControls::Update() {
    if (hint && hint->ActiveSelf() != Gamepad::InUse()) hint->SetActive(Gamepad::InUse());
    if (!Gamepad::Connected()) return;
    Follow(gasButton, Gamepad::GetAxis(GamepadAxis::RightTrigger) > kPress, gas_);
    Follow(brakeButton, Gamepad::GetAxis(GamepadAxis::LeftTrigger) > kPress, brake_);
    // With kPress at 0.35, -0.5 holds left, 0.5 holds right and 0.2 holds neither; both can never
    // be held at once.
    float steer = Gamepad::GetAxis(GamepadAxis::LeftX);
    Follow(leftButton, steer < -kPress, left_);
    Follow(rightButton, steer > kPress, right_);

    // The order sets the priority: START is tried only if DRIVE did not take the press, and the
    // jump follows only if neither did.
    if (Gamepad::GetButtonDown(GamepadButton::A) && !WorldKeys::Press(driveButton) && !WorldKeys::Press(startButton)) {
        engine::Input::InjectButton("Jump", true);
        jump_ = true;
    }
    // jump_ keeps an A press that went to a button from sending a jump release.
    if (Gamepad::GetButtonUp(GamepadButton::A) && jump_) {
        engine::Input::InjectButton("Jump", false);
        jump_ = false;
    }
    if (Gamepad::GetButtonDown(GamepadButton::B)) WorldKeys::Press(exitCarButton);
    if (Gamepad::GetButtonDown(GamepadButton::RightShoulder)) WorldKeys::Press(dButton);
    if (Gamepad::GetButtonDown(GamepadButton::LeftShoulder)) WorldKeys::Press(rButton);
    if (Gamepad::GetButtonDown(GamepadButton::DPadUp) && !WorldKeys::Press(lightOnButton)) WorldKeys::Press(lightOffButton);
    if (Gamepad::GetButtonDown(GamepadButton::DPadLeft)) WorldKeys::Press(leftSignalButton);
    if (Gamepad::GetButtonDown(GamepadButton::DPadRight)) WorldKeys::Press(rightSignalButton);
    // Raise runs the click handlers directly, so the panel's visibility is checked here first.
    if (Gamepad::GetButtonDown(GamepadButton::DPadDown) && drivingPanel && drivingPanel->ActiveInHierarchy() && hornButton)
        hornButton->OnClick().Raise();
}

}  // namespace game
