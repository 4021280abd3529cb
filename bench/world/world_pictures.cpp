// Writes the driving world's pictures as PNG files at 1280 x 720, to look at:
//   world_walking.png   the walker after a few steps among the parked cars
//   world_driving.png   in the blue van: engine on, Drive, lamps on, rolling, the driving controls
//   world_horn.png      the same, with the horn panel open
//   world_walker.png    the walker seen from the red sedan's camera, mid-stride
//
//   world_pictures [FOLDER]   (default: the working folder)

#include <cstdio>
#include <filesystem>

#include "bench/world/headless_world.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"

int main(int argc, char** argv) {
    std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(folder);
    worldbench::HeadlessWorld scene(1280, 720);
    auto& world = scene.world;
    scene.Frames(20);

    // Walking into the gap between the red sedan and the blue van, looking along the row; the
    // joystick is still held when the picture is taken.
    world.player->Transform().Rotate(glm::vec3(0, 1, 0), -12);
    world.controls.joystick->SetInput({-0.2f, 1.0f});
    scene.Frames(48);
    scene.WritePng((folder / "world_walking.png").string());

    // The walker from outside: the red sedan's camera (drawn over the first-person one) while
    // the walker strides across in front of it.
    {
        const game::BuiltCar& sedan = world.cars[0];
        world.player->Transform().SetPosition(sedan.root->Transform().Position() + glm::vec3(2.2f, 0.05f, -2.6f));
        world.player->Transform().SetEulerAngles({0, -90, 0});
        sedan.camera->GetComponent<engine::Camera>()->SetDepth(5);
        sedan.camera->SetActive(true);
        world.controls.joystick->SetInput({0, 0.8f});
        scene.Frames(22);
        scene.WritePng((folder / "world_walker.png").string());
        world.controls.joystick->SetInput({0, 0});
        sedan.camera->SetActive(false);
        sedan.camera->GetComponent<engine::Camera>()->SetDepth(0);
        scene.Frames(2);
    }

    // Into the blue van.
    const game::BuiltCar& van = world.cars[1];
    world.player->Transform().SetPosition(van.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    scene.Frames(2);
    scene.Tap("DriveButton");
    scene.Tap("StartButton");
    scene.Tap("Dbutton");
    scene.Tap("LightOffButton");  // tail lamps
    scene.Tap("LightOffButton");  // and head lamps
    scene.Tap("LeftSignalButton");
    scene.Hold("GasButton", 50);
    scene.Frames(8);
    scene.WritePng((folder / "world_driving.png").string());

    scene.Tap("HornOpenButton");
    scene.Tap("Button2");
    scene.Frames(2);
    scene.WritePng((folder / "world_horn.png").string());

    for (const char* name : {"world_walking.png", "world_walker.png", "world_driving.png", "world_horn.png"})
        std::printf("%s\n", (folder / name).string().c_str());
    return 0;
}
