/*
 * Links each button to its sound by a number from 1 to 6, stored at that number minus one.
 */
#include "game/world/horn_manager.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

void HornManager::Start() {
    for (const auto& button : buttons) {
        // Checked for the whole array before the first binding, so the loop below can dereference
        // each button.
        if (!button) return;
    }
    for (int number = 1; number <= kHorns; ++number) {
        // The number is captured by value because the loop is over when a press comes.
        BindWhileAlive(buttons[static_cast<std::size_t>(number - 1)]->OnClick(), *this,
                       [this, number] { OnButtonPressed(number); });
    }
}

void HornManager::OnButtonPressed(int number) {
    engine::Log::Info("Buton " + std::to_string(number) + " Basıldı!");
    PlayButtonSound(clickSounds[static_cast<std::size_t>(number - 1)]);
}

void HornManager::PlayButtonSound(const engine::Ref<engine::AudioSource>& sound) {
    if (!sound) {
        engine::Log::Error("AudioSource is not assigned.");
        return;
    }
    sound->Play();
}

}  // namespace game
