#pragma once
// Turn signals and hazard lights: each blinks its lamps (on and off every blinkInterval) with a
// looping tick on one shared audio source. Because the source is shared, switching any of them
// off silences the ticking even while another still blinks. Starting the hazard lights while a
// signal blinks takes over that side's routine handle and leaves the signal marked active.

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class HazardManagerr : public engine::Component {
public:
    LampList leftSignalLights;
    LampList rightSignalLights;
    LampList hazardLights;
    engine::Ref<engine::AudioSource> blinkerSound;
    engine::Ref<engine::AudioClip> blinkerClip;
    float blinkInterval = 0.3f;

    engine::RoutineHandle leftSignalRoutine, rightSignalRoutine, hazardRoutine;
    bool isLeftSignalActive = false;
    bool isRightSignalActive = false;
    bool isHazardActive = false;

    void OnLeftSignalButtonPressed();
    void OnRightSignalButtonPressed();
    void OnHazardButtonPressed();
    // Repeats until stopped: show all, wait blinkInterval, hide all, wait blinkInterval.
    engine::Routine BlinkLights(LampList lightArray);
    void SetLightsVisible(const LampList& lightArray, bool isVisible);

private:
    void ToggleSignal(bool& active, engine::RoutineHandle& routine, const LampList& lights);
    void StartTicking();
    void StopTicking();
};

}  // namespace game
