/*
 * Assembles the driving world in the active scene: light, ground and obstacles, the walker, three
 * cars to drive, one that drives itself, and the components that tie them to the on-screen
 * controls. BuildWorld runs the steps in order of need: sounds and controls come first because the
 * walker and the cars are handed references to them, and the rule components come last because
 * they refer to everything else. The cars are known by index throughout, so shapes, parking spots,
 * slider rows and the lists in each rule component have to stay in the same order.
 * World::ActiveCamera later uses that index to choose the view.
 */
#include "game/world/world_scene.hpp"

#include <cmath>
#include <cstdint>

#include "engine/audio/audio_listener.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/texture_2d.hpp"
#include "game/world/animator.hpp"
#include "game/world/auto_rotate.hpp"
#include "game/world/blink_sound.hpp"
#include "game/world/camera_controller.hpp"
#include "game/world/car_ai.hpp"
#include "game/world/driving_hud.hpp"
#include "game/world/gamepad_controls.hpp"
#include "game/world/horn_manager.hpp"
#include "game/world/horn_opener.hpp"
#include "game/world/keyboard_driving.hpp"
#include "game/world/primitive_meshes.hpp"
#include "game/world/world_keys.hpp"
#include "game/world/world_lighting.hpp"

namespace game {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Ref;

// Side of the ground square. The visible plane, its texture tiling and the collider slab all
// derive from it, so they stay matched when it changes.
constexpr float kGroundSize = 320.0f;

// Creates something to look at only: no collider is added, so callers that want a solid object add
// their own. With a null parent the local position is the world position.
Ref<GameObject> Visual(const std::string& name, GameObject* parent, const Ref<engine::Mesh>& mesh,
                       const Ref<engine::Material>& material, const glm::vec3& localPosition) {
    auto object = GameObject::Create(name, parent);
    object->Transform().SetLocalPosition(localPosition);
    object->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
    object->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    return object;
}

// Asphalt with a faint grid every tile, so that speed and distance read at a glance.
Ref<engine::Texture2D> GroundTexture() {
    const int size = 128;
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 3);
    // A fixed start value makes the grain the same on every run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The multiplication is meant to wrap around; unsigned overflow is well defined. The
            // grain is taken from the top byte because the low bits of such a generator repeat
            // after short cycles.
            seed = seed * 1664525u + 1013904223u;
            int grain = int((seed >> 24) % 18);
            bool line = x < 2 || y < 2;
            // Grain runs from 0 to 17, so asphalt is 96 to 113 before the small green and blue
            // additions; the largest byte is 119. Lines are a plain grey of 124.
            int value = line ? 124 : 96 + grain;
            std::uint8_t* p = &pixels[(std::size_t(y) * size + std::size_t(x)) * 3];
            p[0] = std::uint8_t(value);
            p[1] = std::uint8_t(value + (line ? 0 : 2));
            p[2] = std::uint8_t(value + (line ? 0 : 6));
        }
    }
    auto texture = engine::Texture2D::FromPixels(size, size, engine::TextureFormat::RGB24, std::move(pixels), {.mipChain = true});
    texture->SetName("Ground");
    // Repeat is needed because the ground plane tiles the picture many times. The mip levels
    // blended by the trilinear filter keep the thin lines from flickering in the distance.
    texture->SetWrapMode(engine::TextureWrapMode::Repeat);
    texture->SetFilterMode(engine::FilterMode::Trilinear);
    return texture;
}

void BuildGround(WorldMaterials& materials) {
    auto ground = GameObject::Create("Ground");
    // Works on a copy, because Lit hands out a material shared by everything of that colour and
    // glossiness. Setting the texture on the shared one would put asphalt on those parts too.
    auto material = engine::MakeObject<engine::Material>(*materials.Lit(Color(1, 1, 1, 1), 0.1f));
    material->SetName("Ground");
    material->SetTexture("_MainTex", GroundTexture());
    // 320 / 4 = 80 repeats, so one tile, and with it one grid square, is 4 units wide.
    ground->AddComponent<engine::MeshFilter>()->SetSharedMesh(primitives::Plane(kGroundSize, kGroundSize / 4));
    ground->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    // A thick slab below the plane: nothing falls through a thin surface on a long step.
    auto slab = GameObject::Create("GroundCollider", ground);
    // The slab is 2 thick and centred at -1, so its top face lies exactly at y = 0, level with the
    // visible plane.
    slab->Transform().SetLocalPosition({0, -1, 0});
    slab->AddComponent<engine::BoxCollider>()->SetSize({kGroundSize, 2, kGroundSize});
}

// Here `at` is the middle of the base, not of the box: the mesh is centred on its origin, so it is
// lifted by half its height. The collider takes the same size and turns with the object. Yaw is in
// degrees.
void Obstacle(const std::string& name, const glm::vec3& size, const glm::vec3& at, float yaw, const Color& color,
              WorldMaterials& materials) {
    auto object = Visual(name, nullptr, primitives::Box(size), materials.Lit(color, 0.2f), at + glm::vec3(0, size.y * 0.5f, 0));
    object->Transform().SetEulerAngles({0, yaw, 0});
    object->AddComponent<engine::BoxCollider>()->SetSize(size);
}

// Drawing and collision use one mesh, so wheels and feet meet the slope that is seen; a box
// collider would stand there as a wall. Ramp1, 9 long around z = 14 with no yaw, starts at ground
// level at z = 9.5 and is 1.2 high at z = 18.5.
void Ramp(const std::string& name, const glm::vec3& size, const glm::vec3& at, float yaw, WorldMaterials& materials) {
    auto mesh = primitives::Ramp(size);
    auto object = Visual(name, nullptr, mesh, materials.Lit(Color(0.62f, 0.56f, 0.45f, 1), 0.15f), at + glm::vec3(0, size.y * 0.5f, 0));
    object->Transform().SetEulerAngles({0, yaw, 0});
    object->AddComponent<engine::MeshCollider>()->SetSharedMesh(mesh);
}

void BuildScenery(WorldMaterials& materials) {
    BuildGround(materials);
    // Crates and walls to drive around (and into), ramps to drive and walk up.
    Obstacle("Wall", {12, 1.2f, 0.6f}, {0, 0, 26}, 0, Color(0.55f, 0.52f, 0.50f, 1), materials);
    Obstacle("Crate1", {1.5f, 1.5f, 1.5f}, {-9, 0, 12}, 20, Color(0.62f, 0.42f, 0.22f, 1), materials);
    Obstacle("Crate2", {1.5f, 1.5f, 1.5f}, {-10.5f, 0, 13.2f}, -10, Color(0.58f, 0.40f, 0.20f, 1), materials);
    // Stacked on the other two: its base height of 1.5 is their height, so it has to change along
    // with them.
    Obstacle("Crate3", {1.5f, 1.5f, 1.5f}, {-9.8f, 1.5f, 12.6f}, 5, Color(0.66f, 0.46f, 0.25f, 1), materials);
    Obstacle("Barrier1", {0.5f, 0.9f, 6}, {14, 0, 6}, 0, Color(0.85f, 0.30f, 0.20f, 1), materials);
    Obstacle("Barrier2", {0.5f, 0.9f, 6}, {14, 0, -4}, 0, Color(0.92f, 0.92f, 0.92f, 1), materials);
    Obstacle("Tower", {3, 6, 3}, {-24, 0, 30}, 35, Color(0.40f, 0.45f, 0.55f, 1), materials);
    Obstacle("Block", {6, 2.5f, 4}, {28, 0, 24}, -15, Color(0.50f, 0.60f, 0.45f, 1), materials);
    Ramp("Ramp1", {5, 1.2f, 9}, {-4, 0, 14}, 0, materials);
    Ramp("Ramp2", {4, 0.8f, 7}, {20, 0, -14}, 90, materials);
    // A spinning sign post: something alive at the start.
    auto sign = Visual("Sign", nullptr, primitives::Box({2.4f, 1.2f, 0.12f}), materials.Lit(Color(0.95f, 0.75f, 0.10f, 1), 0.5f),
                       {6, 2.6f, 10});
    // The sign and its post are separate objects, so only the sign turns. They meet at y = 2: the
    // sign spans 2.0 to 3.2 and the post 0 to 2.0. Neither has a collider.
    sign->AddComponent<AutoRotate>()->rotationSpeed = 30;
    Visual("SignPost", nullptr, primitives::Box({0.15f, 2.0f, 0.15f}), materials.Lit(Color(0.3f, 0.3f, 0.3f, 1), 0.3f), {6, 1.0f, 10});
}

// What BuildWalker hands back for the world and the interaction rules to refer to. The camera is a
// child of the player and travels with it.
struct Walker {
    Ref<GameObject> player, camera;
    Ref<PlayerController> controller;
};

Walker BuildWalker(WorldMaterials& materials, const WorldSounds& sounds, const Ref<engine::FixedJoystick>& joystick) {
    Walker w;
    w.player = GameObject::Create("Player");
    w.player->Transform().SetPosition({0, 0.05f, -6});
    auto character = w.player->AddComponent<engine::CharacterController>();
    // The centre is half the height, which puts the bottom of the capsule at the object's origin:
    // the player's position is where the feet are. Changing one of the two values means changing
    // the other.
    character->SetHeight(1.8f);
    character->SetRadius(0.35f);
    character->SetCenter({0, 0.9f, 0});
    // A capsule body with swinging arms and legs (seen by the car cameras and in the mirror of
    // a screenshot; the first-person camera sits at eye height inside the head).
    auto skin = materials.Lit(Color(0.25f, 0.45f, 0.80f, 1), 0.3f);
    auto trousers = materials.Lit(Color(0.15f, 0.15f, 0.20f, 1), 0.2f);
    // The body parts are visuals without colliders; the character controller alone meets the
    // world. A capsule whose height is twice its radius, like the head, is a sphere.
    Visual("Body", w.player.Get(), primitives::Capsule(0.3f, 1.0f), skin, {0, 1.15f, 0});
    Visual("Head", w.player.Get(), primitives::Capsule(0.17f, 0.34f), materials.Lit(Color(0.93f, 0.76f, 0.62f, 1), 0.2f), {0, 1.72f, 0});
    auto animator = w.player->AddComponent<Animator>();
    // Builds a limb as an empty pivot at the joint with a box hanging half its length below, so
    // turning the pivot swings the limb from its top end. The pivot's transform is returned for
    // the animator. A leg hangs 0.72 from 0.75, which leaves its foot 0.03 above the ground.
    auto limb = [&](const std::string& name, glm::vec3 hip, glm::vec3 size, const Ref<engine::Material>& material) {
        auto pivot = GameObject::Create(name, w.player);
        pivot->Transform().SetLocalPosition(hip);
        Visual(name + "Mesh", pivot.Get(), primitives::Box(size), material, {0, -size.y * 0.5f, 0});
        return RefTo(pivot->Transform());
    };
    animator->leftLeg = limb("LeftLeg", {-0.13f, 0.75f, 0}, {0.16f, 0.72f, 0.18f}, trousers);
    animator->rightLeg = limb("RightLeg", {0.13f, 0.75f, 0}, {0.16f, 0.72f, 0.18f}, trousers);
    animator->leftArm = limb("LeftArm", {-0.38f, 1.45f, 0}, {0.12f, 0.6f, 0.12f}, skin);
    animator->rightArm = limb("RightArm", {0.38f, 1.45f, 0}, {0.12f, 0.6f, 0.12f}, skin);

    w.controller = w.player->AddComponent<PlayerController>();
    w.controller->joystick = joystick;
    w.controller->audioSource = w.player->AddComponent<engine::AudioSource>();
    w.controller->audioSource->SetVolume(0.6f);
    // The sounds must already be in place when the walker is built; with sounds switched off this
    // is whatever an empty WorldSounds holds.
    w.controller->stepSounds = sounds.footsteps;

    w.camera = GameObject::Create("PlayerCamera", w.player);
    // The head has a radius of 0.17, so 0.24 forward keeps the camera outside its mesh.
    w.camera->Transform().SetLocalPosition({0, 1.66f, 0.24f});  // just in front of the face
    auto camera = w.camera->AddComponent<engine::Camera>();
    camera->SetFieldOfView(65);
    // A wall touching the walker's capsule is 0.35 from its axis, only 0.11 ahead of the camera.
    // The near plane has to be closer than that, or the wall would be cut open.
    camera->SetNearClipPlane(0.05f);
    w.camera->AddComponent<engine::AudioListener>();
    auto look = w.camera->AddComponent<CameraController>();
    // The look component sits on the camera but is given the player's transform as well, so it can
    // reach the body from the view.
    look->playerBody = RefTo(w.player->Transform());
    return w;
}

// The order here fixes each car's index for the whole world. A further shape also needs an entry
// in `parked` in BuildWorld, which is read with the same index. The sedan keeps the default
// measurements of CarShape.
std::vector<CarShape> CarShapes() {
    CarShape sedan;
    sedan.name = "RedSedan";
    sedan.color = Color(0.78f, 0.08f, 0.08f, 1);
    CarShape van;
    van.name = "BlueVan";
    van.color = Color(0.12f, 0.32f, 0.78f, 1);
    van.bodySize = {2.0f, 0.95f, 4.6f};
    van.cabinSize = {1.9f, 0.8f, 3.2f};
    van.cabinOffset = -0.55f;
    van.wheelRadius = 0.4f;
    van.clearance = 0.35f;
    van.mass = 1700;
    CarShape sports;
    sports.name = "YellowCoupe";
    sports.color = Color(0.95f, 0.72f, 0.05f, 1);
    sports.bodySize = {1.9f, 0.45f, 4.3f};
    sports.cabinSize = {1.5f, 0.42f, 1.6f};
    sports.cabinOffset = -0.35f;
    sports.wheelRadius = 0.34f;
    sports.clearance = 0.22f;
    sports.mass = 1100;
    return {sedan, van, sports};
}

// Uses the same factory as the drivable cars but passes no controls and no tick sound, then
// switches off what only a driver needs. Only the root is returned, and BuildWorld keeps it out of
// the lists of cars that can be entered.
Ref<GameObject> BuildAiCar(WorldMaterials& materials) {
    // A small green runabout on a loop behind the wall: kinematic, so it pushes, never tips.
    CarShape shape;
    shape.name = "GreenRunabout";
    shape.color = Color(0.15f, 0.60f, 0.25f, 1);
    shape.bodySize = {1.6f, 0.6f, 3.4f};
    shape.cabinSize = {1.4f, 0.55f, 1.7f};
    shape.wheelRadius = 0.3f;
    // Starts on the first waypoint, turned 90 degrees to face +x, which points straight at the
    // second one.
    BuiltCar car = CarFactory::Build(shape, {-30, 0, 50}, 90, materials);
    car.root->GetComponent<engine::Rigidbody>()->SetIsKinematic(true);
    // Its lids, lamps and wheels stay put; it carries no controls.
    for (const auto& mount : {"FrontLeftWheelCollider", "FrontRightWheelCollider", "RearLeftWheelCollider", "RearRightWheelCollider"}) {
        // The mounts are looked up by name, so these strings have to match those the factory
        // gives. A name that is not found is skipped without notice.
        if (auto* found = car.root->Transform().Find(mount)) found->GameObject().SetActive(false);
    }
    engine::Object::Destroy(car.camera);
    auto ai = car.root->AddComponent<CarAi>();
    ai->speed = 7;
    const glm::vec3 loop[] = {{-30, 0, 50}, {30, 0, 50}, {40, 0, 70}, {0, 0, 80}, {-40, 0, 70}};
    for (std::size_t i = 0; i < std::size(loop); ++i) {
        // Waypoints are created at the root of the scene, not under the car; as its children they
        // would move along with it and never be reached.
        auto waypoint = GameObject::Create("Waypoint" + std::to_string(i + 1));
        waypoint->Transform().SetPosition(loop[i]);
        ai->waypoints.push_back(RefTo(waypoint->Transform()));
    }
    // The driver's components are switched off, so that from here on CarAi is the one in charge of
    // the car.
    car.controller->SetEnabled(false);
    car.lights->SetEnabled(false);
    // It is the lamp's parent that is switched on, not the lamp itself, so each running lamp must
    // have a parent object.
    for (const auto& lamp : car.runningLights) lamp->Transform().Parent()->GameObject().SetActive(true);
    return car.root;
}

}  // namespace

// Gives the driven car's camera while the player is in a car, otherwise the walker's, and null
// when there is none. An index outside the list, such as -1, falls back to the walker. The pointer
// is borrowed: the scene object keeps the camera.
engine::Camera* World::ActiveCamera() const {
    if (interaction && interaction->isInCar && engineController) {
        int index = engineController->currentCarIndex;
        if (index >= 0 && index < static_cast<int>(cars.size())) return cars[std::size_t(index)].camera->GetComponent<engine::Camera>().Get();
    }
    return playerCamera ? playerCamera->GetComponent<engine::Camera>().Get() : nullptr;
}

World BuildWorld(const WorldSettings& settings) {
    World world;
    engine::BuildScope build;
    WorldMaterials materials;
    // Has to come before the walker and the cars, which are given their clips while being built.
    if (settings.withSounds) world.sounds = WorldSounds::Synthesise();

    BuildWorldLighting();
    BuildScenery(materials);

    std::vector<CarShape> shapes = CarShapes();
    std::vector<std::string> names;
    for (const auto& shape : shapes) names.push_back(shape.name);
    // Built from the names in shape order, so there is one slider row per drivable car, under the
    // same index.
    world.controls = WorldControls::Build(names, settings.uiScale);
    WorldControls& ui = world.controls;

    Walker walker = BuildWalker(materials, world.sounds, ui.joystick);
    world.player = walker.player;
    world.playerController = walker.controller;
    world.playerCamera = walker.camera;

    CarControls shared;
    shared.gasButton = ui.gasButton;
    shared.brakeButton = ui.brakeButton;
    shared.turnLeftButton = ui.leftButton;
    shared.turnRightButton = ui.rightButton;
    shared.shiftToDriveButton = ui.dButton;
    shared.shiftToReverseButton = ui.rButton;
    const glm::vec3 parked[] = {{-5, 0, 2}, {0, 0, 2}, {5, 0, 2}};
    for (std::size_t i = 0; i < shapes.size(); ++i)
        world.cars.push_back(CarFactory::Build(shapes[i], parked[i], 0, materials, shared, world.sounds.tick));
    world.aiCar = BuildAiCar(materials);
    // Puts the walker 4 units behind the chosen car, facing the way it faces. For a car at {0, 0,
    // 2} looking along +z that is {0, 0.05, -2}. Any index outside the list, such as -1, leaves
    // the start position from BuildWalker.
    if (settings.chosenCar >= 0 && settings.chosenCar < static_cast<int>(world.cars.size())) {
        const engine::Transform& chosen = world.cars[std::size_t(settings.chosenCar)].root->Transform();
        world.player->Transform().SetPosition(chosen.Position() - chosen.Forward() * 4.0f + glm::vec3(0, 0.05f, 0));
        world.player->Transform().SetRotation(chosen.Rotation());
    }

    // The components here have work to do on foot as well as in a car, so they sit on an object of
    // their own and not on the driving panel, which is hidden while walking.
    auto rules = GameObject::Create("DrivingWorld");
    world.engineController = rules->AddComponent<EngineController>();
    world.engineController->startButton = ui.startButton;
    world.engineController->stopButton = ui.stopButton;
    world.engineController->engineSound = rules->AddComponent<engine::AudioSource>();
    world.engineController->engineSound->SetClip(world.sounds.engineStart);

    world.interaction = rules->AddComponent<CarInteraction>();
    CarInteraction& interaction = *world.interaction;
    interaction.player = walker.player;
    interaction.playerCamera = walker.camera;
    interaction.driveButton = ui.driveButton;
    interaction.exitCarButton = ui.exitCarButton;
    interaction.engineController = world.engineController;
    // The interaction rules take whole objects for these controls, to show or hide them, and not
    // the button components.
    interaction.gasButton = RefTo(ui.gasButton->GameObject());
    interaction.brakeButton = RefTo(ui.brakeButton->GameObject());
    interaction.Dbutton = RefTo(ui.dButton->GameObject());
    interaction.Rbutton = RefTo(ui.rButton->GameObject());
    interaction.leftButton = RefTo(ui.leftButton->GameObject());
    interaction.rightButton = RefTo(ui.rightButton->GameObject());
    interaction.joystick = RefTo(ui.joystick->GameObject());
    interaction.jumpButton = RefTo(ui.jumpButton->GameObject());
    interaction.lightControlUI = ui.lightControlUI;
    interaction.startStopCanvas = ui.startStopCanvas;
    interaction.uipanel = ui.uipanel;

    world.carControls = rules->AddComponent<DrivenCarControls>();
    DrivenCarControls& routes = *world.carControls;
    routes.interaction = world.interaction;
    routes.engineController = world.engineController;
    routes.lightOnButton = ui.lightOnButton;
    routes.lightOffButton = ui.lightOffButton;
    routes.leftSignalButton = ui.leftSignalButton;
    routes.rightSignalButton = ui.rightSignalButton;
    routes.hazardButton = ui.hazardButton;
    routes.doorLockButton = ui.doorLockButton;
    routes.trunkButton = ui.trunkButton;

    world.suspension = rules->AddComponent<MultiCarSuspensionController>();
    world.suspension->suspensionPanel = ui.suspensionPanel;
    // The lambda holds a plain pointer, which is fine only because BindWhileAlive checks that the
    // component still exists before calling it.
    BindWhileAlive(ui.suspensionButton->OnClick(), *world.suspension, [s = world.suspension.Get()] { s->ToggleSuspensionPanel(); });

    // Every list gets its entry for car i in the same pass, so a single index selects the same car
    // in all of them. Skipping a car in one list would shift the later ones against the rest.
    for (std::size_t i = 0; i < world.cars.size(); ++i) {
        const BuiltCar& car = world.cars[i];
        interaction.cars.push_back(car.root);
        interaction.carCams.push_back(car.camera);
        world.engineController->carControllers.push_back(car.controller);
        routes.cars.push_back({car.lights, car.signals, car.doorLock, car.trunks});
        MultiCarSuspensionController::CarControl control;
        // The sliders act on the chassis and not on the root, which carries the rigid body.
        control.carBody = car.chassis;
        control.verticalSlider = ui.suspensionSliders[i][0];
        control.frontRearSlider = ui.suspensionSliders[i][1];
        world.suspension->cars.push_back(control);
    }

    world.carSound = rules->AddComponent<CarSoundManager>();
    world.carSound->engineController = world.engineController;
    // A source of its own, next to the engine start sound on the same object, so the idle loop has
    // a separate clip and volume.
    world.carSound->idleSound = rules->AddComponent<engine::AudioSource>();
    world.carSound->idleSound->SetClip(world.sounds.idleLoop);
    world.carSound->idleSound->SetVolume(0.5f);

    // The horns: six sources on the driving panel's object, one per button; the seventh button
    // closes the panel.
    auto horns = ui.uipanel->AddComponent<HornManager>();
    for (std::size_t i = 0; i < 7; ++i) horns->buttons[i] = ui.hornButtons[i];
    for (std::size_t i = 0; i < 6; ++i) {
        auto source = ui.uipanel->AddComponent<engine::AudioSource>();
        source->SetClip(world.sounds.horns[i]);
        horns->clickSounds[i] = source;
    }
    auto opener = ui.uipanel->AddComponent<HornOpener>();
    opener->HornPanel = ui.hornPanel;
    opener->HornOpenButton = ui.hornOpenButton;
    // The close button uses the opener's toggle. It can be tapped only while the panel is open, so
    // here the toggle always closes.
    BindWhileAlive(ui.hornButtons[6]->OnClick(), *opener, [o = opener.Get()] { o->ToggleHornVisibility(); });

    // Keyboard blinker sounds while driving (the panel is shown only then).
    auto blink = ui.uipanel->AddComponent<BlinkSound>();
    blink->blinkerSound = ui.uipanel->AddComponent<engine::AudioSource>();
    blink->leftBlinkerClip = world.sounds.tick;
    blink->rightBlinkerClip = world.sounds.tick;
    blink->hazardBlinkerClip = world.sounds.tick;

    // Placed on the driving panel's object, so it goes with driving; WorldKeys sits on the rules
    // object instead, because F must also work on foot.
    auto keys = ui.uipanel->AddComponent<KeyboardDriving>();
    keys->gasButton = ui.gasButton;
    keys->brakeButton = ui.brakeButton;
    keys->leftButton = ui.leftButton;
    keys->rightButton = ui.rightButton;

    auto worldKeys = rules->AddComponent<WorldKeys>();
    worldKeys->driveButton = ui.driveButton;
    worldKeys->exitCarButton = ui.exitCarButton;
    worldKeys->lightOnButton = ui.lightOnButton;
    worldKeys->lightOffButton = ui.lightOffButton;
    worldKeys->leftSignalButton = ui.leftSignalButton;
    worldKeys->rightSignalButton = ui.rightSignalButton;
    // This is the first horn itself and not the button that opens the panel, so the key sounds it
    // with the horn panel closed.
    worldKeys->hornButton = ui.hornButtons[0];
    worldKeys->drivingPanel = ui.uipanel;

    // Receives the same button objects as the two keyboard components, plus START, the gears and
    // the canvas. A control that is swapped out has to be swapped in each of them.
    auto pad = rules->AddComponent<GamepadControls>();
    pad->driveButton = ui.driveButton;
    pad->startButton = ui.startButton;
    pad->exitCarButton = ui.exitCarButton;
    pad->canvas = ui.canvas;
    pad->dButton = ui.dButton;
    pad->rButton = ui.rButton;
    pad->gasButton = ui.gasButton;
    pad->brakeButton = ui.brakeButton;
    pad->leftButton = ui.leftButton;
    pad->rightButton = ui.rightButton;
    pad->lightOnButton = ui.lightOnButton;
    pad->lightOffButton = ui.lightOffButton;
    pad->leftSignalButton = ui.leftSignalButton;
    pad->rightSignalButton = ui.rightSignalButton;
    pad->hornButton = ui.hornButtons[0];
    pad->drivingPanel = ui.uipanel;

    // Sits on the driving panel like the label it writes to, and gets the engine controller to
    // find the car being driven.
    auto hud = ui.uipanel->AddComponent<DrivingHud>();
    hud->speedLabel = ui.speedLabel;
    hud->engineController = world.engineController;
    return world;
}

}  // namespace game
