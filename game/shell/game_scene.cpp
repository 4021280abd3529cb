// The "game" scene: the world, and over it the home button, the sound switches, the paint panel
// and the slide-out side panel with the generator screen.

#include <algorithm>

#include "engine/audio/audio_source.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/transform.hpp"
#include "engine/core/resources.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"
#include "game/shell/audio_looper.hpp"
#include "game/shell/audio_manager.hpp"
#include "game/shell/game_manager.hpp"
#include "game/shell/home_button.hpp"
#include "game/shell/rgb_color_picker_with_panel.hpp"
#include "game/shell/shell_music.hpp"
#include "game/shell/shell_scenes.hpp"
#include "game/shell/shell_ui.hpp"
#include "game/shell/ui_manager.hpp"

namespace game {
namespace {

using engine::UiFactory;
using engine::UiTheme;
using shell_ui::Pin;

// The shell's controls stand in a column down the left edge, under the row the driving world
// keeps along the top while a car is driven, and above its steering buttons.
constexpr float kColumnTop = -96;
// Buttons are 48 high, so this leaves 12 between rows. Row 2 begins at -96 - 120 = -216.
constexpr float kColumnStep = 60;
constexpr float kColumnWidth = 140;

engine::Ref<engine::Button> ColumnButton(const std::string& name, engine::GameObject& parent, const std::string& caption,
                                         int row) {
    auto button = UiFactory::CreateButton(name, parent, caption, {kColumnWidth, 48});
    Pin(*button->GetComponent<engine::RectTransform>(), {0, 1}, {24, kColumnTop - kColumnStep * float(row)});
    return button;
}

// Shows the triangle pointing the way the button's turn says: the UI draws no rotation.
class TriangleFacing : public engine::Component {
public:
    engine::Ref<engine::Image> image;
    engine::Ref<engine::Sprite> left, right;

protected:
    void LateUpdate() override {
        if (!image) return;
        // Polled each frame, so whatever turns the button has nothing to call. Angles strictly
        // between 90 and 270 show the right-pointing sprite; 0 lies 180 away from 180, so it shows
        // the left one.
        const float z = Transform().LocalEulerAngles().z;
        image->SetSprite(std::abs(z - 180.0f) < 90.0f ? right : left);
    }
};

struct PaintRow {
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Label> value;
};

// Fills the panel's width of 344: letter from 16 to 40, slider from 44 to 264, number from 272 to
// 328. The number stays empty until the picker's Start calls UpdateCarColor.
PaintRow AddPaintRow(engine::GameObject& panel, const std::string& channel, const std::string& letter, float y,
                     float initial) {
    PaintRow row;
    Pin(*shell_ui::AddText(channel + "Label", panel, letter, {24, 40}, 18, 700)->GetComponent<engine::RectTransform>(),
        {0, 1}, {16, y});
    row.slider = UiFactory::CreateSlider(channel + "Slider", panel, {220, 40});
    Pin(*row.slider->GetComponent<engine::RectTransform>(), {0, 1}, {44, y});
    row.slider->SetMinValue(0);
    row.slider->SetMaxValue(255);
    row.slider->SetValueWithoutNotify(initial);
    row.value = shell_ui::AddText(channel + "ValueText", panel, "", {56, 40}, 18, 600);
    Pin(*row.value->GetComponent<engine::RectTransform>(), {0, 1}, {272, y});
    return row;
}

}  // namespace

// The world comes first, because the car, its material and the paint colour are taken from it.
// Components get their fields after AddComponent, while their Start methods read them, so Start
// must run later than these assignments: a HomeButton started without its button would never
// subscribe to the click.
void BuildGameScene(const ShellSceneOptions& options) {
    engine::BuildScope scope;
    shell_ui::AddEventSystem();
    // With three cars, -1 becomes 0 and 5 becomes 2. With no cars the inner max keeps the upper
    // bound at 0 instead of -1, as std::clamp needs a low bound no greater than the high one.
    const int chosen = std::clamp(ShellScenes::Session().chosenCar, 0, std::max(0, int(options.cars.size()) - 1));
    GameWorldParts world;
    if (options.buildWorld) world = options.buildWorld(chosen);

    auto gameManager = engine::GameObject::Create("GameManager")->AddComponent<GameManager>();
    gameManager->playerCar = world.playerCar;
    // Without a player car nothing is started. The world may hold fewer cars than the options
    // list; then the player's car is passed as the selected one too.
    if (world.playerCar) {
        gameManager->StartGame(chosen < int(world.cars.size()) ? world.cars[std::size_t(chosen)] : world.playerCar);
    }

    auto canvas = UiFactory::CreateCanvas("GameCanvas", options.uiScale, 20);
    auto& root = canvas->GameObject();

    auto home = engine::GameObject::Create("HomeButton")->AddComponent<HomeButton>();
    home->mainMenuButton = ColumnButton("MainMenuButton", root, "HOME", 0);

    auto mute = shell_ui::AddMuteButton(root);
    // Centres a width of 56 in the column: 24 + 42 = 66.
    Pin(*mute->GetComponent<engine::RectTransform>(), {0, 1}, {24 + (kColumnWidth - 56) / 2, kColumnTop - kColumnStep * 3 - 4});

    // Music: the intro once, then the loop; its own pair of buttons mutes the loop alone.
    auto music = engine::GameObject::Create("Music");
    auto sourceA = engine::GameObject::Create("AudioSourceA", music)->AddComponent<engine::AudioSource>();
    auto sourceB = engine::GameObject::Create("AudioSourceB", music)->AddComponent<engine::AudioSource>();
    if (options.withMusic) {
        sourceA->SetClip(ShellMusic::Intro());
        sourceB->SetClip(ShellMusic::Loop());
        sourceA->SetVolume(0.5f);
        sourceB->SetVolume(0.5f);
    }
    auto looper = music->AddComponent<AudioLooper>();
    looper->audioSourceA = sourceA;
    looper->audioSourceB = sourceB;
    auto audio = music->AddComponent<AudioManager>();
    audio->audioSource = sourceB;
    // Both buttons take row 1, in the same place, because AudioManager shows one and hides the
    // other.
    audio->muteButton = ColumnButton("MuteButton", root, "MUTE MUSIC", 1);
    audio->unmuteButton = ColumnButton("UnmuteButton", root, "PLAY MUSIC", 1);

    // The car's paint.
    auto paintButton = ColumnButton("ColorPanelButton", root, "PAINT", 2);
    auto paintPanel = UiFactory::CreatePanel("ColorPanelCanvasGroup", root, {344, 176}, UiTheme::Surface(), UiTheme::CornerRadius());
    Pin(*paintPanel->GetComponent<engine::RectTransform>(), {0, 1}, {24 + kColumnWidth + 16, kColumnTop});
    auto group = paintPanel->GameObject().AddComponent<engine::CanvasGroup>();
    // The sliders must start at the car's present colour, since the picker's Start writes their
    // values back to the material. The list is tested for being empty before it is indexed, as
    // chosen is 0 even with no cars.
    const engine::Color paint = world.carMaterial ? world.carMaterial->GetColor(RGBColorPickerWithPanel::kColorProperty)
                                                  : options.cars.empty() ? engine::Color::White()
                                                                         : options.cars[std::size_t(chosen)].color;
    // Colour channels run from 0 to 1 and the sliders to 255, so 0.2 puts a slider at 51.
    auto red = AddPaintRow(paintPanel->GameObject(), "Red", "R", -16, paint.r * 255);
    auto green = AddPaintRow(paintPanel->GameObject(), "Green", "G", -68, paint.g * 255);
    auto blue = AddPaintRow(paintPanel->GameObject(), "Blue", "B", -120, paint.b * 255);
    auto picker = engine::GameObject::Create("RGBColorPickerWithPanel")->AddComponent<RGBColorPickerWithPanel>();
    picker->carMaterial = world.carMaterial;
    picker->redSlider = red.slider;
    picker->greenSlider = green.slider;
    picker->blueSlider = blue.slider;
    picker->redValueText = red.value;
    picker->greenValueText = green.value;
    picker->blueValueText = blue.value;
    picker->colorPanelCanvasGroup = group;
    // Keeps its own reference and tests it on each click, since a destroyed picker tests as none.
    paintButton->OnClick().Subscribe([picker] {
        if (picker) picker->ToggleColorPanel();
    });

    // The side panel hangs from the right edge above the banner; its handle sits at its left
    // edge and moves between the two positions.
    // As wide as the generator screen's sheet on a wide screen (420) and its margins, never more
    // than most of a narrow one.
    const float canvasWidth = float(engine::Screen::Width()) / options.uiScale;
    // In canvas units: at scale 2, a screen 1280 wide gives 640 and a panel of 452, while one 800
    // wide gives 400 and a panel of 280. Worked out once, when the scene is built.
    const float panelWidth = std::min(452.0f, canvasWidth - 120.0f);
    auto panel = UiFactory::CreatePanel("RightPanel", root, {panelWidth, 0}, UiTheme::Background());
    auto panelRect = panel->GetComponent<engine::RectTransform>();
    // Anchored to both right corners, so the height follows the canvas; the offsets set the width
    // and keep 58 free at the bottom, with or without ads.
    panelRect->SetAnchors({1, 0}, {1, 1});
    panelRect->SetPivot({1, 0.5f});
    panelRect->SetOffsetMin({-panelWidth, 58});
    panelRect->SetOffsetMax({0, 0});
    if (options.buildSidePanel) options.buildSidePanel(panel->GameObject());

    auto edge = UiFactory::CreateRect("SidePanelEdge", root, {0, 0});
    // This empty rect is the handle's origin, so the handle's positions hold for every panel
    // width. It belongs to the canvas and not to the panel, so hiding the panel does not hide the
    // handle.
    Pin(*edge, {1, 1}, {-panelWidth, kColumnTop + 50 - 24});  // the handle level with HOME
    auto triangle = UiFactory::CreatePanel("TriangleButton", edge->GameObject(), {56, 56}, UiTheme::SurfaceRaised(),
                                           UiTheme::CornerRadius());
    auto triangleRect = triangle->GetComponent<engine::RectTransform>();
    triangleRect->SetAnchors({0, 1}, {0, 1});
    triangleRect->SetPivot({0.5f, 0.5f});
    auto triangleButton = triangle->GameObject().AddComponent<engine::Button>();
    triangleButton->SetTargetGraphic(triangle);
    auto icon = UiFactory::CreatePanel("TriangleIcon", triangle->GameObject(), {40, 40}, UiTheme::Text());
    // The icon lies over the button and would otherwise take touches meant for it.
    icon->SetRaycastTarget(false);
    // Sits on the handle, not on the icon, as it reads the angle of its own object, the one given
    // to UIManager below.
    auto facing = triangle->GameObject().AddComponent<TriangleFacing>();
    facing->image = icon;
    facing->left = engine::Resources::Load<engine::Sprite>("triangle");
    facing->right = engine::Resources::Load<engine::Sprite>("triangle-right");

    auto sidePanel = engine::GameObject::Create("UIManager")->AddComponent<UIManager>();
    triangleRect->SetAnchoredPosition(sidePanel->closedPosition);  // where Start puts it: no jump
    sidePanel->triangleButton = triangleButton;
    sidePanel->rightPanel = engine::RefTo(panel->GameObject());
    sidePanel->triangleButtonTransform = triangleRect;

    if (options.withAds) shell_ui::AddAdManager();
}

}  // namespace game
