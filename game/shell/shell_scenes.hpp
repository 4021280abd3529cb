#pragma once
// The app's two scenes, "menu" and "game", built in code and registered by name with the scene
// manager. The menu: the title, START (the car selection), PLAY (the game scene), the maker's
// page and the mute switch. The game: the driving world under the current sky, the home button,
// the mute switch, the music with its own mute pair, the car paint panel and the slide-out side
// panel that holds the generator screen. Both carry the ad manager (a banner at the bottom and
// the interstitial schedule).
//
// What the shell cannot build itself comes as hooks from the app: the driving world and the
// generator screen. The car picked in the menu reaches the game scene through Session().

#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/render/color.hpp"
#include "engine/render/material.hpp"

namespace game {

struct CarChoice {
    std::string name;
    engine::Color color;
};

// What the game scene's world hands back to the shell.
struct GameWorldParts {
    engine::Ref<engine::GameObject> playerCar;   // the car the player drives
    std::vector<engine::Ref<engine::GameObject>> cars;  // every selectable car, menu order
    engine::Ref<engine::Material> carMaterial;   // the paint of the chosen car
};

struct ShellSceneOptions {
    std::vector<CarChoice> cars = {{"Coupe", {0.80f, 0.10f, 0.10f, 1}},
                                   {"Hatchback", {0.15f, 0.35f, 0.85f, 1}},
                                   {"Pickup", {0.95f, 0.65f, 0.10f, 1}}};
    // Builds the world of the game scene for the chosen car (none: the scene has no world).
    std::function<GameWorldParts(int chosenCar)> buildWorld;
    // Fills the side panel (the generator screen); none leaves it empty.
    std::function<void(engine::GameObject& panel)> buildSidePanel;
    // Screen pixels per canvas unit.
    float uiScale = 1.0f;
    bool withMusic = true;
    bool withAds = true;
};

// What the menu hands to the game scene.
struct ShellSession {
    int chosenCar = 0;
};

class ShellScenes {
public:
    static void Register(ShellSceneOptions options);
    static ShellSession& Session();
    static const ShellSceneOptions& Options();
};

// The builders behind the names (Register wires them), for tests that build one directly.
void BuildMenuScene(const ShellSceneOptions& options);
void BuildGameScene(const ShellSceneOptions& options);

}  // namespace game
