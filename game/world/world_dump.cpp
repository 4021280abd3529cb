/*
 * Takes a snapshot of the driving world as JSON: the player, the engine, each built car and, if
 * there is one, the self-driving car. DumpWorld reads the state without changing it, and small
 * helpers turn vectors, enums and lamp lists into JSON values. Missing components give defaults
 * such as 0, false or "Off", so a partly built world can still be dumped. The JSON type keeps
 * insertion order, so the order of the assignments is the order of the output.
 */
#include "game/world/world_dump.hpp"

#include "engine/core/transform.hpp"
#include "engine/physics/character_controller.hpp"
#include "game/world/animator.hpp"
#include "game/world/car_ai.hpp"
#include "game/world/world_scene.hpp"

namespace game {
namespace {

nlohmann::ordered_json Vector(const glm::vec3& v) { return nlohmann::ordered_json::array({v.x, v.y, v.z}); }

const char* GearName(CarController::Gear gear) {
    switch (gear) {
        case CarController::Gear::Drive: return "Drive";
        case CarController::Gear::Reverse: return "Reverse";
        // Gears other than the two named above are reported as Neutral too.
        default: return "Neutral";
    }
}

const char* LightStateName(LightManager::LightState state) {
    switch (state) {
        case LightManager::LightState::SpecificOn: return "SpecificOn";
        case LightManager::LightState::AllOn: return "AllOn";
        default: return "Off";
    }
}

void AddLit(nlohmann::ordered_json& lit, const LampList& lamps) {
    for (const auto& lamp : lamps) {
        // Tests the whole hierarchy, so a lamp that is on under a hidden parent is not listed.
        if (lamp && lamp->ActiveInHierarchy()) lit.push_back(lamp->Name());
    }
}

}  // namespace

nlohmann::ordered_json DumpWorld(const World& world) {
    nlohmann::ordered_json dump;
    const bool inCar = world.interaction && world.interaction->isInCar;
    // The index of the driven car, or -1 while walking or without an engine controller.
    const int driven = inCar && world.engineController ? world.engineController->currentCarIndex : -1;
    // Stays null if there is no player, but the "player" key is written all the same.
    nlohmann::ordered_json player;
    if (world.player) {
        const engine::Transform& t = world.player->Transform();
        player["position"] = Vector(t.Position());
        player["rotation"] = Vector(t.EulerAngles());
        auto controller = world.player->GetComponent<engine::CharacterController>();
        // The length of the full velocity, so vertical motion is included.
        player["speed"] = controller ? glm::length(controller->Velocity()) : 0.0f;
        player["visible"] = world.player->ActiveSelf();
        // Holds a car index rather than a flag: 0 means the first car and -1 none.
        player["inCar"] = driven;
        auto animator = world.player->GetComponent<Animator>();
        player["isWalking"] = animator && animator->GetBool(Animator::kIsWalking);
        player["isGrounded"] = world.playerController && world.playerController->isGrounded;
    }
    dump["player"] = player;
    dump["engineRunning"] = world.engineController && world.engineController->isEngineRunning;
    // The condition is the whole "interaction exists and not in a car"; in the other cases the
    // value is -1.
    dump["nearCar"] = world.interaction && !inCar ? world.interaction->currentCarIndex : -1;

    // Made an array explicitly so that a world without cars gives [] rather than null.
    nlohmann::ordered_json cars = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < world.cars.size(); ++i) {
        const BuiltCar& car = world.cars[i];
        // Skipped cars leave a gap in the numbering: if car 1 has no root the entries carry 0 and
        // 2, so readers should go by "index", not by place in the array.
        if (!car.root) continue;
        const engine::Transform& t = car.root->Transform();
        nlohmann::ordered_json entry;
        entry["index"] = int(i);
        entry["name"] = car.root->Name();
        entry["position"] = Vector(t.Position());
        entry["rotation"] = Vector(t.EulerAngles());
        entry["speed"] = car.controller ? car.controller->ForwardSpeed() : 0.0f;
        entry["gear"] = car.controller ? GearName(car.controller->currentGear) : "Neutral";
        entry["engineOn"] = car.controller && car.controller->carMove;
        entry["active"] = car.controller && car.controller->isActiveCar;
        entry["lights"] = car.lights ? LightStateName(car.lights->currentLightState) : "Off";
        nlohmann::ordered_json lit = nlohmann::ordered_json::array();
        // The groups are joined into one list of names in this order; a lamp that belongs to two
        // groups appears twice.
        for (const auto* lamps : {&car.headLights, &car.tailLights, &car.brakeLights, &car.reverseLights, &car.runningLights,
                                  &car.leftIndicators, &car.rightIndicators})
            AddLit(lit, *lamps);
        entry["lampsLit"] = lit;
        entry["doorLocked"] = car.doorLock && car.doorLock->isLocked;
        entry["trunksOpen"] = car.trunks && car.trunks->areTrunksOpen;
        entry["hazard"] = car.signals && car.signals->isHazardActive;
        entry["leftSignal"] = car.signals && car.signals->isLeftSignalActive;
        entry["rightSignal"] = car.signals && car.signals->isRightSignalActive;
        cars.push_back(entry);
    }
    dump["cars"] = cars;
    // Without a self-driving car the "selfDriving" key is left out altogether, unlike "player".
    if (world.aiCar) {
        nlohmann::ordered_json ai;
        ai["name"] = world.aiCar->Name();
        ai["position"] = Vector(world.aiCar->Transform().Position());
        ai["rotation"] = Vector(world.aiCar->Transform().EulerAngles());
        auto driver = world.aiCar->GetComponent<CarAi>();
        // Read from the driver's own speed field, not measured from movement.
        ai["speed"] = driver ? driver->speed : 0.0f;
        ai["waypoint"] = driver ? driver->currentWaypointIndex : 0;
        dump["selfDriving"] = ai;
    }
    return dump;
}

}  // namespace game
