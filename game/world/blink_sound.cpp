/*
 * Polls the keyboard on every update and turns key presses into toggles that share one audio
 * source, so a clip switched on replaces whatever that source was playing.
 */
#include "game/world/blink_sound.hpp"

#include "engine/input/input.hpp"

namespace game {

void BlinkSound::Update() {
    using engine::Input;
    using engine::KeyCode;
    if (Input::KeysTyping()) return;  // the keys are a text field's
    if (!isHazardBlinkerOn) {
        if (Input::GetKeyDown(KeyCode::LeftArrow)) ToggleLeftBlinker();
        if (Input::GetKeyDown(KeyCode::RightArrow)) ToggleRightBlinker();
    }
    if (Input::GetKeyDown(KeyCode::H)) ToggleHazardBlinker();
}

void BlinkSound::ToggleLeftBlinker() { Switch(isLeftBlinkerOn, leftBlinkerClip); }
void BlinkSound::ToggleRightBlinker() { Switch(isRightBlinkerOn, rightBlinkerClip); }
void BlinkSound::ToggleHazardBlinker() { Switch(isHazardBlinkerOn, hazardBlinkerClip); }

// `on` refers to the caller's flag, which flips even when no source is assigned, so the flags
// still follow the keys without sound.
void BlinkSound::Switch(bool& on, const engine::Ref<engine::AudioClip>& clip) {
    on = !on;
    if (!blinkerSound) return;
    if (on) {
        blinkerSound->SetClip(clip);
        blinkerSound->SetLoop(true);
        blinkerSound->Play();
    } else {
        blinkerSound->Stop();
    }
}

}  // namespace game
