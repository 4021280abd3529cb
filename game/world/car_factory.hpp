#pragma once
// Builds a drivable car from simple meshes: a body and a cabin, four wheels with their wheel
// colliders on a raycast vehicle, lamp objects (head, brake, reverse, running and the four
// indicators, hidden while off, in front of dim lenses that always show), two lids (the bonnet
// and the boot) on hinges, and an orbit camera of its own. Each car carries its own light switch,
// signals, door lock and lids; the driving pedals, steering and gear buttons are shared between
// cars and passed in (the one being driven acts on them).

#include <string>

#include <glm/glm.hpp>

#include "engine/core/game_object.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/color.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/hold_button.hpp"
#include "game/world/car_camera.hpp"
#include "game/world/car_controller.hpp"
#include "game/world/door_lock.hpp"
#include "game/world/hazard_managerr.hpp"
#include "game/world/light_manager.hpp"
#include "game/world/trunk_controller.hpp"
#include "game/world/world_helpers.hpp"
#include "game/world/world_materials.hpp"

namespace game {

struct CarShape {
    std::string name = "Car";
    engine::Color color{0.8f, 0.1f, 0.1f, 1};
    glm::vec3 bodySize{1.8f, 0.6f, 4.2f};   // width, height, length
    glm::vec3 cabinSize{1.6f, 0.55f, 2.0f};
    float cabinOffset = -0.2f;              // along z from the body's centre
    float wheelRadius = 0.36f;
    float wheelWidth = 0.28f;
    float clearance = 0.3f;                 // body bottom above the wheel mounts' base
    float mass = 1200;
};

// The controls every car shares (none: the car builds without them).
struct CarControls {
    engine::Ref<engine::HoldButton> gasButton, brakeButton, turnLeftButton, turnRightButton;
    engine::Ref<engine::Button> shiftToDriveButton, shiftToReverseButton;
};

struct BuiltCar {
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Transform> chassis;  // every visible part but the wheels
    engine::Ref<engine::Material> paint;     // the body's colour (this car's own: repaint it here)
    engine::Ref<CarController> controller;
    engine::Ref<TrunkController> trunks;
    engine::Ref<DoorLock> doorLock;
    engine::Ref<LightManager> lights;
    engine::Ref<HazardManagerr> signals;
    engine::Ref<engine::GameObject> camera;  // hidden until the car is entered
    engine::Ref<CarCamera> carCamera;
    // The lamps by job.
    LampList headLights, tailLights, brakeLights, reverseLights, runningLights;
    LampList leftIndicators, rightIndicators;
};

class CarFactory {
public:
    // Builds the car standing at `position` turned `yawDegrees` about the vertical.
    static BuiltCar Build(const CarShape& shape, const glm::vec3& position, float yawDegrees,
                          WorldMaterials& materials, const CarControls& controls = {},
                          const engine::Ref<engine::AudioClip>& tickClip = {});
};

}  // namespace game
