#pragma once
// The engine's idle loop: it starts 3 s after the engine starts, and only if the engine still
// runs then; it stops as soon as the engine is off.

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"

namespace game {

class EngineController;

class CarSoundManager : public engine::Component {
public:
    static constexpr float kIdleDelay = 3.0f;

    engine::Ref<engine::AudioSource> idleSound;
    engine::Ref<EngineController> engineController;
    // The pending idle start of this engine run (cleared only when the engine stops).
    engine::RoutineHandle idleRoutine;
    bool idleStartMade = false;

    void StopAllSounds();
    void StopSound(const engine::Ref<engine::AudioSource>& audioSource);
    engine::Routine PlayIdleSoundWithDelay(float delay);

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;
};

}  // namespace game
