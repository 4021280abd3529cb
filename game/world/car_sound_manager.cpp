/*
 * Polls the engine flag each frame and makes one delayed start of the idle loop per engine run.
 * idleStartMade is the latch: it is set when the routine starts and cleared when the engine is off
 * or the component is disabled, so a running engine does not queue another start every frame.
 */
#include "game/world/car_sound_manager.hpp"

#include "game/world/engine_controller.hpp"

namespace game {

void CarSoundManager::Start() { StopSound(idleSound); }

void CarSoundManager::OnDisable() {
    StopSound(idleSound);
    // Disabling ended the routine; a new run of the engine starts a new one.
    idleStartMade = false;
}

void CarSoundManager::Update() {
    bool running = engineController && engineController->isEngineRunning;
    if (!running) {
        StopSound(idleSound);
        if (idleStartMade) {
            StopRoutine(idleRoutine);
            idleRoutine = {};
            idleStartMade = false;
        }
        return;
    }
    if (!idleStartMade) {
        idleStartMade = true;
        idleRoutine = StartRoutine(PlayIdleSoundWithDelay(kIdleDelay));
    }
}

engine::Routine CarSoundManager::PlayIdleSoundWithDelay(float delay) {
    co_await engine::WaitForSeconds{delay};
    // The state is read again because it may have changed during the wait; a source already
    // playing is not restarted.
    if (engineController && engineController->isEngineRunning && idleSound && !idleSound->IsPlaying()) {
        idleSound->SetLoop(true);
        idleSound->Play();
    }
}

void CarSoundManager::StopAllSounds() { StopSound(idleSound); }

void CarSoundManager::StopSound(const engine::Ref<engine::AudioSource>& audioSource) {
    if (audioSource && audioSource->IsPlaying()) audioSource->Stop();
}

}  // namespace game
