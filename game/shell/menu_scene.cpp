// The "menu" scene: title, START (car selection), PLAY (the game), the maker's page, mute.

#include "engine/core/build_scope.hpp"
#include "engine/core/resources.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"
#include "game/shell/button_manager.hpp"
#include "game/shell/game_manager.hpp"
#include "game/shell/menu_manager.hpp"
#include "game/shell/shell_scenes.hpp"
#include "game/shell/shell_ui.hpp"

namespace game {
namespace {

using engine::UiFactory;
using engine::UiTheme;
using shell_ui::Pin;

// Every car uses the same sprite, coloured with its own colour. Raycasts are off so that a picture
// lying on a selection button does not take its clicks.
engine::Ref<engine::Image> CarPicture(const std::string& name, engine::GameObject& parent, const CarChoice& car,
                                      glm::vec2 size) {
    auto image = UiFactory::CreatePanel(name, parent, size, car.color);
    image->SetSprite(engine::Resources::Load<engine::Sprite>("car"));
    image->SetRaycastTarget(false);
    return image;
}

engine::Ref<engine::Button> MenuButton(const std::string& name, engine::GameObject& parent, const std::string& caption,
                                       glm::vec2 offset, bool primary) {
    auto button = UiFactory::CreateButton(name, parent, caption, {280, 56});
    Pin(*button->GetComponent<engine::RectTransform>(), {0.5f, 0.5f}, offset);
    if (primary) {
        // The target graphic may be something other than an Image; then the cast gives none and
        // the button keeps its usual colour.
        if (auto image = engine::RefCast<engine::Image>(button->TargetGraphic())) image->SetColor(UiTheme::Accent());
    }
    return button;
}

}  // namespace

// The menu uses the same GameManager as the game: here the player's car is a holder on the canvas
// and the cars are pictures inside it. Both start hidden; StartGame shows the holder and the
// picked picture, and showChoice hides the other pictures.
void BuildMenuScene(const ShellSceneOptions& options) {
    engine::BuildScope scope;
    shell_ui::AddEventSystem();
    auto canvas = UiFactory::CreateCanvas("MenuCanvas", options.uiScale, 10);
    auto& root = canvas->GameObject();

    auto backdrop = UiFactory::CreateRawImage("MenuBackdrop", root, {0, 0});
    backdrop->GetComponent<engine::RectTransform>()->Stretch();
    backdrop->SetTexture(shell_ui::PaintBackdrop(1280, 720));
    backdrop->SetRaycastTarget(false);

    Pin(*shell_ui::AddText("Title", root, "VELLACOR", {900, 90}, 72, 700)->GetComponent<engine::RectTransform>(),
        {0.5f, 1}, {0, -80});
    Pin(*shell_ui::AddText("Tagline", root, "Describe a world in words. Drive under its sky.", {900, 34}, 22)
             ->GetComponent<engine::RectTransform>(),
        {0.5f, 1}, {0, -170});

    // The chosen car, shown big above the buttons once picked.
    auto playerCar = UiFactory::CreateRect("PlayerCar", root, {220, 140});
    Pin(*playerCar, {0.5f, 0.5f}, {0, 70});
    std::vector<engine::Ref<engine::GameObject>> cars;
    for (std::size_t i = 0; i < options.cars.size(); ++i) {
        auto picture = CarPicture("Car" + std::to_string(i), playerCar->GameObject(), options.cars[i], {200, 200});
        picture->GameObject().SetActive(false);
        cars.push_back(engine::RefTo(picture->GameObject()));
    }
    playerCar->GameObject().SetActive(false);
    auto selectedText = shell_ui::AddText("SelectedCarText", root, "", {600, 30}, 20, 600);
    Pin(*selectedText->GetComponent<engine::RectTransform>(), {0.5f, 0.5f}, {0, -40});

    auto startButton = MenuButton("StartButton", root, "START", {0, -100}, true);
    auto playButton = MenuButton("SceneChangeButton", root, "PLAY", {0, -170}, false);

    auto link = UiFactory::CreateButton("LinkedinButton", root, "The maker's page", {220, 40});
    Pin(*link->GetComponent<engine::RectTransform>(), {0, 0}, {24, 74});
    if (auto image = engine::RefCast<engine::Image>(link->TargetGraphic())) image->SetColor({0, 0, 0, 0.35f});

    auto mute = shell_ui::AddMuteButton(root);
    Pin(*mute->GetComponent<engine::RectTransform>(), {1, 1}, {-24, -24});

    // The car selection: a card over a scrim that swallows touches to the menu underneath.
    auto panel = UiFactory::CreatePanel("CarSelectionPanel", root, {0, 0}, UiTheme::Scrim());
    // Fills the canvas. The panel is still active at this point; MenuManager's Start hides it.
    panel->GetComponent<engine::RectTransform>()->Stretch();
    // Buttons are 210 wide and start 230 apart, with 40 free at either side: three cars give 750,
    // and the last button runs from 500 to 710.
    const float cardWidth = 60 + 230.0f * float(options.cars.size());
    auto card = UiFactory::CreatePanel("CarSelectionCard", panel->GameObject(), {cardWidth, 340}, UiTheme::Surface(),
                                       UiTheme::CornerRadius());
    Pin(*shell_ui::AddText("CarSelectionTitle", card->GameObject(), "Choose your car", {cardWidth, 40}, 26, 700)
             ->GetComponent<engine::RectTransform>(),
        {0.5f, 1}, {0, -24});
    std::vector<engine::Ref<engine::Button>> selectionButtons;
    for (std::size_t i = 0; i < options.cars.size(); ++i) {
        auto button = UiFactory::CreateButton("CarSelectionButton" + std::to_string(i), card->GameObject(), "",
                                              {210, 230});
        Pin(*button->GetComponent<engine::RectTransform>(), {0, 0.5f}, {40 + 230.0f * float(i), -20});
        CarPicture("CarPicture", button->GameObject(), options.cars[i], {170, 170})
            ->GetComponent<engine::RectTransform>()
            ->SetAnchoredPosition({0, 20});
        Pin(*shell_ui::AddText("CarName", button->GameObject(), options.cars[i].name, {200, 30}, 20, 600)
                 ->GetComponent<engine::RectTransform>(),
            {0.5f, 0}, {0, 16});
        // Same order as the pictures above, since MenuManager pairs button i with car i.
        selectionButtons.push_back(button);
    }

    auto gameManager = engine::GameObject::Create("GameManager")->AddComponent<GameManager>();
    gameManager->playerCar = engine::RefTo(playerCar->GameObject());

    auto menu = engine::GameObject::Create("MenuManager")->AddComponent<MenuManager>();
    menu->startButton = startButton;
    menu->carSelectionPanel = engine::RefTo(panel->GameObject());
    menu->cars = cars;
    menu->carSelectionButtons = selectionButtons;
    // Reads carSelectionButtons at once, so it must follow that assignment; the start button, by
    // contrast, is read in Start.
    menu->SetupCarSelection();

    auto buttons = engine::GameObject::Create("ButtonManager")->AddComponent<ButtonManager>();
    // PLAY works with no car picked, because the game scene clamps the remembered index to its own
    // list.
    buttons->sceneChangeButton = playButton;
    buttons->linkedinButton = link;

    // The scene, not the components, carries the choice to the game scene and keeps one car
    // on show.
    auto names = options.cars;
    // Captures copies, as the event keeps it after this function returns. The index is in range:
    // SelectCar refuses one outside cars, the restore below tests it, and names is as long as
    // cars.
    auto showChoice = [cars, names, selectedText](int index) {
        for (std::size_t i = 0; i < cars.size(); ++i) {
            // StartGame switches cars on but none off, so after picking car 0 and then car 2 both
            // would show without this pass.
            if (cars[i]) cars[i]->SetActive(int(i) == index);
        }
        selectedText->SetText("Your car: " + names[std::size_t(index)].name);
        // BuildGameScene reads this to choose the car to build.
        ShellScenes::Session().chosenCar = index;
    };
    menu->OnCarSelected.Subscribe(showChoice);
    const int chosen = ShellScenes::Session().chosenCar;
    // Restores an earlier choice when the menu opens again; an index outside the list leaves the
    // holder hidden. This does not go through SelectCar, so OnCarSelected is not raised, the
    // menu's selectedCar stays -1, and showChoice has to be called directly.
    if (chosen >= 0 && chosen < int(cars.size())) {
        gameManager->StartGame(cars[std::size_t(chosen)]);
        showChoice(chosen);
    }
    if (options.withAds) shell_ui::AddAdManager();
}

}  // namespace game
