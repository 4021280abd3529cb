/*
 * Starts and stops endless blink routines and keeps their handles so that a later press can end
 * them. The left and right signals share ToggleSignal, which works on the flag, handle and lamps
 * of the side it is given, while the hazard button runs three routines at once. Each press reads
 * its own flag to choose between on and off, and both ways also switch the tick.
 */
#include "game/world/hazard_managerr.hpp"

namespace game {

void HazardManagerr::OnLeftSignalButtonPressed() { ToggleSignal(isLeftSignalActive, leftSignalRoutine, leftSignalLights); }

void HazardManagerr::OnRightSignalButtonPressed() {
    ToggleSignal(isRightSignalActive, rightSignalRoutine, rightSignalLights);
}

void HazardManagerr::ToggleSignal(bool& active, engine::RoutineHandle& routine, const LampList& lights) {
    if (!active) {
        active = true;
        // Written through the reference into the side's own member, where the next press finds it
        // to stop the routine.
        routine = StartRoutine(BlinkLights(lights));
        StartTicking();
    } else {
        StopRoutine(routine);
        // The stop may fall in the lit half of a blink, and nothing else would then hide the
        // lamps.
        SetLightsVisible(lights, false);
        StopTicking();
        active = false;
    }
}

void HazardManagerr::OnHazardButtonPressed() {
    if (!isHazardActive) {
        isHazardActive = true;
        hazardRoutine = StartRoutine(BlinkLights(hazardLights));
        leftSignalRoutine = StartRoutine(BlinkLights(leftSignalLights));
        rightSignalRoutine = StartRoutine(BlinkLights(rightSignalLights));
        StartTicking();
    } else {
        StopRoutine(hazardRoutine);
        StopRoutine(leftSignalRoutine);
        StopRoutine(rightSignalRoutine);
        SetLightsVisible(hazardLights, false);
        SetLightsVisible(leftSignalLights, false);
        SetLightsVisible(rightSignalLights, false);
        StopTicking();
        isHazardActive = false;
    }
}

// Taken by value so that the suspended routine owns its list across the waits.
engine::Routine HazardManagerr::BlinkLights(LampList lightArray) {
    for (;;) {
        SetLightsVisible(lightArray, true);
        co_await engine::WaitForSeconds{blinkInterval};
        SetLightsVisible(lightArray, false);
        co_await engine::WaitForSeconds{blinkInterval};
    }
}

void HazardManagerr::SetLightsVisible(const LampList& lightArray, bool isVisible) { SetAllShown(lightArray, isVisible); }

void HazardManagerr::StartTicking() {
    if (!blinkerSound) return;
    blinkerSound->SetClip(blinkerClip);
    blinkerSound->SetLoop(true);
    blinkerSound->Play();
}

void HazardManagerr::StopTicking() {
    if (blinkerSound) blinkerSound->Stop();
}

}  // namespace game
