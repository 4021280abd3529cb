#pragma once
// The driving world built in code, for the game scene: ground to drive on with obstacles and
// ramps, three cars of different shapes and colours (each with its own camera), a self-driving
// car on a loop of waypoints, the walking character with its first-person camera, the sun, the
// synthesised sounds and the on-screen controls, all wired together. The sky is whatever the
// scene's sky material is (the generator's current sky); the world does not replace it.
//
// Call BuildWorld inside the game scene's builder (it opens its own BuildScope).

#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/render/camera.hpp"
#include "game/world/car_factory.hpp"
#include "game/world/car_interaction.hpp"
#include "game/world/car_sound_manager.hpp"
#include "game/world/driven_car_controls.hpp"
#include "game/world/engine_controller.hpp"
#include "game/world/multi_car_suspension_controller.hpp"
#include "game/world/player_controller.hpp"
#include "game/world/world_controls.hpp"
#include "game/world/world_sounds.hpp"

namespace game {

struct WorldSettings {
    // Screen pixels per canvas unit of the controls (screen height / 720 fits a landscape screen).
    float uiScale = 1.0f;
    // Synthesising the sounds takes a few milliseconds; tests that need none can skip it.
    bool withSounds = true;
    // The car picked in a menu (an index of World::cars): the walker starts behind it, close
    // enough to get in. -1: the walker starts behind the row of cars.
    int chosenCar = -1;
};

struct World {
    engine::Ref<engine::GameObject> player;
    engine::Ref<PlayerController> playerController;
    engine::Ref<engine::GameObject> playerCamera;
    std::vector<BuiltCar> cars;
    engine::Ref<engine::GameObject> aiCar;
    engine::Ref<CarInteraction> interaction;
    engine::Ref<EngineController> engineController;
    engine::Ref<CarSoundManager> carSound;
    engine::Ref<DrivenCarControls> carControls;
    engine::Ref<MultiCarSuspensionController> suspension;
    WorldControls controls;
    WorldSounds sounds;
    // The camera that shows the world now: the walker's, or the driven car's.
    engine::Camera* ActiveCamera() const;
};

World BuildWorld(const WorldSettings& settings = {});

}  // namespace game
