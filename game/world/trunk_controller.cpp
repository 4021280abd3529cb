/*
 * Swings two trunk lids between closed and open angles. Start shuts them and binds the button,
 * ToggleTrunks merely changes the target rotations, and Update does the turning.
 */
#include "game/world/trunk_controller.hpp"

#include "engine/core/time.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

void TrunkController::Start() {
    areTrunksOpen = false;
    if (trunk1) {
        trunk1->SetLocalEulerAngles(trunk1ClosedRotation);
        // Taking the target from the pose just set leaves the first Update nothing to turn.
        trunk1TargetRotation = trunk1->LocalRotation();
    }
    if (trunk2) {
        trunk2->SetLocalEulerAngles(trunk2ClosedRotation);
        trunk2TargetRotation = trunk2->LocalRotation();
    }
    if (trunkButton) BindWhileAlive(trunkButton->OnClick(), *this, [this] { ToggleTrunks(); });
}

void TrunkController::ToggleTrunks() {
    areTrunksOpen = !areTrunksOpen;
    trunk1TargetRotation = engine::EulerToQuaternion(areTrunksOpen ? trunk1OpenRotation : trunk1ClosedRotation);
    trunk2TargetRotation = engine::EulerToQuaternion(areTrunksOpen ? trunk2OpenRotation : trunk2ClosedRotation);
}

void TrunkController::Update() {
    // At 60 frames a second and speed 2 this is about 0.033 of the remaining turn, so a lid slows
    // as it nears its target.
    float t = engine::Time::DeltaTime() * openCloseSpeed;
    if (trunk1) trunk1->SetLocalRotation(LerpRotation(trunk1->LocalRotation(), trunk1TargetRotation, t));
    if (trunk2) trunk2->SetLocalRotation(LerpRotation(trunk2->LocalRotation(), trunk2TargetRotation, t));
}

}  // namespace game
