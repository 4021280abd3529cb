#include "game/world/keyboard_driving.hpp"

#include "engine/input/input.hpp"

namespace game {
namespace {

void Follow(const engine::Ref<engine::HoldButton>& button, engine::KeyCode key) {
    if (!button || !button->IsActiveAndEnabled()) return;
    // A key pressed while typing into a field stays the field's; its release still lets go.
    if (engine::Input::GetKeyDown(key) && !engine::Input::KeysTyping()) button->SetHeld(true);
    if (engine::Input::GetKeyUp(key)) button->SetHeld(false);
}

}  // namespace

void KeyboardDriving::Update() {
    Follow(gasButton, engine::KeyCode::W);
    Follow(brakeButton, engine::KeyCode::S);
    Follow(leftButton, engine::KeyCode::A);
    Follow(rightButton, engine::KeyCode::D);
}

void KeyboardDriving::OnDisable() {
    // Leaving the car with a key down must not leave a pedal held.
    for (const auto* button : {&gasButton, &brakeButton, &leftButton, &rightButton}) {
        if (*button) (*button)->SetHeld(false);
    }
}

}  // namespace game
