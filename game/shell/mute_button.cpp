/*
 * Start loads the sprites and copies the listener's pause state into isMuted; each press then
 * flips the flag, swaps the sprite and passes the new state to the listener. Without an image or
 * the sprite it needs next, a press logs an error and changes nothing.
 */
#include "game/shell/mute_button.hpp"

#include "engine/audio/audio_listener.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/ui/button.hpp"

namespace game {

void MuteButton::Start() {
    buttonImage = GetComponent<engine::Image>();
    if (!buttonImage) engine::Log::Error("Image component not found on this GameObject!");
    unmuteSprite = engine::Resources::Load<engine::Sprite>("unmute");
    muteSprite = engine::Resources::Load<engine::Sprite>("mute");
    if (!unmuteSprite) engine::Log::Error("Unmute sprite not found in Resources folder!");
    if (!muteSprite) engine::Log::Error("Mute sprite not found in Resources folder!");
    isMuted = engine::AudioListener::Pause();
    const auto& shown = isMuted ? muteSprite : unmuteSprite;
    if (buttonImage && shown) buttonImage->SetSprite(shown);
    if (auto button = GetComponent<engine::Button>()) button->OnClick().Subscribe([this] { ToggleMute(); });
}

void MuteButton::ToggleMute() {
    if (!buttonImage) {
        engine::Log::Error("buttonImage is null in ToggleMute.");
        return;
    }
    // Picked and tested before the flag flips, so that a failed press leaves flag, picture and
    // sound in agreement.
    const auto& next = isMuted ? unmuteSprite : muteSprite;
    if (!next) {
        engine::Log::Error("One of the sprites is null in ToggleMute.");
        return;
    }
    isMuted = !isMuted;
    buttonImage->SetSprite(next);
    engine::AudioListener::SetPause(isMuted);
}

}  // namespace game
