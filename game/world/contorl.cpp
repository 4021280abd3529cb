/*
 * Scales the step by frame time: speed 10 over 0.02 s moves 0.2 units.
 */
#include "game/world/contorl.hpp"

#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"

namespace game {

void Contorl::Update() {
    Transform().SetPosition(Transform().Position() + Transform().Forward() * testSpeed * engine::Time::DeltaTime());
}

}  // namespace game
