// The two scenes by name, the managers they bring, the menu's car selection and its links.

#include <algorithm>

#include "engine/core/build_scope.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/shell/game_manager.hpp"
#include "game/shell/menu_manager.hpp"
#include "game/shell/shell_settings.hpp"
#include "shell_fixture.hpp"

namespace shell_test {
namespace {

using engine::UiTestHarness;

// Runs the shell's menu and game scenes through the fixture's frame loop and clicks their controls
// by object name. Tests that load scenes first register them with options, load one by name and
// then step two frames before looking anything up. Others build single managers by hand, with no
// scene registered. The car choice passes between scenes through the session object, which the
// fixture resets before each test. QuietOptions turns off ads and music, and the ad test switches
// ads back on for itself.
game::ShellSceneOptions QuietOptions() {
    game::ShellSceneOptions options;
    options.withAds = false;
    options.withMusic = false;
    return options;
}

TEST_F(ShellTest, ScenesSwitchByNameAndEachBringsTheManagerThatIsRegistered) {
    game::ShellScenes::Register(QuietOptions());
    engine::SceneManager::LoadScene("menu");
    Ui().Step(2);
    ASSERT_EQ(engine::SceneManager::ActiveScene().Name(), "menu");
    auto menuManager = game::GameManager::Instance();
    ASSERT_TRUE(menuManager);
    // The registered manager must belong to the scene now active, not to one left from an earlier
    // load.
    EXPECT_EQ(menuManager->GameObject().Scene(), &engine::SceneManager::ActiveScene());

    Ui().Click("SceneChangeButton");
    Ui().Step(2);
    ASSERT_EQ(engine::SceneManager::ActiveScene().Name(), "game");
    EXPECT_FALSE(menuManager);  // destroyed with its scene
    auto gameManager = game::GameManager::Instance();
    ASSERT_TRUE(gameManager);
    // Raw pointers are compared because the old reference already tests false. The game scene has
    // to bring a manager of its own, not revive the menu's.
    EXPECT_NE(gameManager.Get(), menuManager.Shared().get());

    Ui().Click("MainMenuButton");
    Ui().Step(2);
    ASSERT_EQ(engine::SceneManager::ActiveScene().Name(), "menu");
    EXPECT_FALSE(gameManager);
    // Going back builds a third manager. The menu's first one stays destroyed, so references must
    // be fetched again after each scene change.
    EXPECT_TRUE(game::GameManager::Instance());
    EXPECT_TRUE(UiTestHarness::Find("StartButton"));
}

TEST_F(ShellTest, OneAdManagerServesBothScenesForTheLifeOfTheApp) {
    auto options = QuietOptions();
    options.withAds = true;
    engine::MobileAds::SetAdServerUrl("");  // every load fails at once, quietly enough
    game::ShellScenes::Register(options);
    engine::SceneManager::LoadScene("menu");
    Ui().Step(2);
    auto manager = UiTestHarness::Find("AdManager");
    ASSERT_TRUE(manager);
    engine::SceneManager::LoadScene("game");
    Ui().Step(2);
    engine::SceneManager::LoadScene("menu");
    Ui().Step(2);
    EXPECT_TRUE(manager);
    // The same object is found after menu, game and menu again, so neither scene change destroyed
    // it and no later load replaced it.
    EXPECT_EQ(UiTestHarness::Find("AdManager"), manager);
    auto texts = log.Texts(engine::LogLevel::Info);
    // The menu was loaded twice, yet the line appears once. A second manager starting up would log
    // it again.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Loading the interstitial ad."), 1);
}

TEST_F(ShellTest, ALiveManagerKeepsItsPlaceAndADestroyedOneCountsAsNone) {
    engine::Ref<game::GameManager> first, second, third;
    {
        // Both managers are created inside one scope, and the one created first must hold the
        // place when the scope closes.
        engine::BuildScope scope;
        first = engine::GameObject::Create("First")->AddComponent<game::GameManager>();
        second = engine::GameObject::Create("Second")->AddComponent<game::GameManager>();
    }
    EXPECT_EQ(game::GameManager::Instance(), first);
    engine::Object::DestroyImmediate(engine::RefTo(first->GameObject()));
    // Second was created too, but it is not moved up into the empty place. The place stays empty
    // until a new manager is added.
    EXPECT_FALSE(game::GameManager::Instance());
    third = engine::GameObject::Create("Third")->AddComponent<game::GameManager>();
    // No frame runs between adding Third and this check, so a manager takes a free place as part
    // of being added.
    EXPECT_EQ(game::GameManager::Instance(), third);
}

TEST_F(ShellTest, TheMenuSelectsACarShowsItAndHandsItToTheGameScene) {
    game::ShellScenes::Register(QuietOptions());
    engine::SceneManager::LoadScene("menu");
    Ui().Step(2);
    // The reference is kept across the clicks below, which is valid because the menu scene stays
    // loaded throughout.
    auto& panel = UiTestHarness::Get("CarSelectionPanel");
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_TRUE(UiTestHarness::Get("PlayerCar").ActiveSelf());  // the default car is on show

    Ui().Click("StartButton");
    // The start button only opens the car choice here, and picking a car closes the panel again.
    EXPECT_TRUE(panel.ActiveSelf());
    Ui().Click("CarSelectionButton1");
    EXPECT_FALSE(panel.ActiveSelf());
    auto* menu = UiTestHarness::Get("MenuManager").GetComponent<game::MenuManager>().Get();
    EXPECT_EQ(menu->selectedCar, 1);
    // The choice is stored twice: in the menu manager, which goes with its scene, and in the
    // session, which the game scene can still read afterwards.
    EXPECT_EQ(game::ShellScenes::Session().chosenCar, 1);
    EXPECT_TRUE(UiTestHarness::Get("Car1").ActiveSelf());
    EXPECT_FALSE(UiTestHarness::Get("Car0").ActiveSelf());
    EXPECT_EQ(UiTestHarness::Get("SelectedCarText").GetComponent<engine::Label>()->Text(), "Your car: Hatchback");

    // An index past the end of the list is refused with a warning, and car 1 stays selected.
    menu->SelectCar(7);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "No car 7"));
    EXPECT_EQ(menu->selectedCar, 1);

    Ui().Click("LinkedinButton");
    // The fixture's opener records the address instead of opening it. Comparing the whole list
    // also proves that the click opened exactly one link.
    EXPECT_EQ(opened, std::vector<std::string>{game::ShellSettings::kProfileUrl});
}

TEST_F(ShellTest, SelectionButtonsWorkOnlyOnceSetUpAndSelectOncePerClick) {
    engine::Ref<game::MenuManager> menu;
    engine::Ref<engine::Button> button;
    int starts = 0;
    {
        engine::BuildScope scope;
        auto canvas = engine::UiFactory::CreateCanvas();
        button = engine::UiFactory::CreateButton("Pick", canvas->GameObject(), "Pick");
        auto car = engine::GameObject::Create("Car");
        car->SetActive(false);
        menu = engine::GameObject::Create("Menu")->AddComponent<game::MenuManager>();
        menu->cars = {car};
        menu->carSelectionButtons = {button};
        menu->OnCarSelected.Subscribe([&](int) { ++starts; });
    }
    Ui().Click("Pick");
    // Filling the button list does not connect anything. The click does nothing until
    // SetupCarSelection has run.
    EXPECT_EQ(starts, 0);
    menu->SetupCarSelection();
    // The second setup must not add a second handler, or the click below would raise the event
    // twice and leave the count at 2.
    menu->SetupCarSelection();
    Ui().Click("Pick");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(menu->selectedCar, 0);
}

TEST_F(ShellTest, StartGameShowsThePlayersCarAtTheOriginThenTheSelectedCar) {
    engine::Ref<game::GameManager> manager;
    auto player = engine::GameObject::Create("Player");
    auto chosen = engine::GameObject::Create("Chosen");
    player->Transform().SetPosition({4, 1, -3});
    player->Transform().SetLocalEulerAngles({0, 90, 0});
    // Both cars are hidden, and the player's is moved and turned, so each check below can only
    // pass through what StartGame did.
    player->SetActive(false);
    chosen->SetActive(false);
    manager = engine::GameObject::Create("GameManager")->AddComponent<game::GameManager>();
    manager->playerCar = player;
    manager->StartGame(chosen);
    EXPECT_TRUE(player->ActiveSelf());
    EXPECT_TRUE(chosen->ActiveSelf());
    EXPECT_EQ(player->Transform().Position(), glm::vec3(0));
    // The length covers all three angles in one check, with a small tolerance for rounding in the
    // rotation.
    EXPECT_NEAR(glm::length(player->Transform().LocalEulerAngles()), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace shell_test
