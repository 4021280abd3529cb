/*
 * Builds the whole on-screen control tree in one pass and returns the references to it. The
 * helpers each create a widget through UiFactory and then place it with Pin, so positions are
 * always given as distances inward from a corner or edge of the parent. Build works from the
 * canvas down, because every widget needs its parent object first. It sets up looks, layout and
 * slider ranges; apart from naming the input button "Jump", it attaches no behaviour, which is
 * left to whoever receives the struct.
 */
#include "game/world/world_controls.hpp"

#include <string>

#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"

namespace game {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::UiFactory;
using engine::UiTheme;

// Places `rect` by the corner `anchor` (0/1 per axis) of its parent, `offset` in from it.
void Pin(engine::RectTransform& rect, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
    // Anchor and pivot are the same point, so the rectangle's own corner is what gets measured
    // from the parent's corner. With a different pivot, part of the widget would hang over the
    // edge.
    rect.SetAnchors(anchor, anchor);
    rect.SetPivot(anchor);
    // Turns "inward" into a sign per axis: anchor 1 counts backwards, anchor 0 forwards. Anchor
    // {1, 0} with offset {48, 170} gives position {-48, 170}. On a centred axis (0.5) the factor
    // is 0, so the offset there is dropped.
    glm::vec2 direction(anchor.x > 0.5f ? -1.0f : (anchor.x < 0.5f ? 1.0f : 0.0f),
                        anchor.y > 0.5f ? -1.0f : (anchor.y < 0.5f ? 1.0f : 0.0f));
    rect.SetAnchoredPosition(offset * direction);
    rect.SetSizeDelta(size);
}

// The result is dereferenced without a check, so the component's object must carry a
// RectTransform.
engine::RectTransform& RectOf(const engine::Component& component) {
    return *component.GetComponent<engine::RectTransform>();
}

// An invisible container stretched over its parent. Children pinned inside it land where they
// would in the parent, yet can be shown or hidden together.
Ref<GameObject> Group(const std::string& name, GameObject& parent) {
    auto rect = UiFactory::CreateRect(name, parent);
    rect->Stretch();
    return RefTo(rect->GameObject());
}

void Tint(const Ref<engine::Button>& button, const Color& color) {
    if (auto image = button->GetComponent<engine::Image>()) image->SetColor(color);
}

Ref<engine::Button> MakeButton(const std::string& name, GameObject& parent, const std::string& caption,
                               glm::vec2 anchor, glm::vec2 offset, glm::vec2 size, const Color& color = UiTheme::SurfaceRaised()) {
    auto button = UiFactory::CreateButton(name, parent, caption, size);
    Pin(RectOf(*button), anchor, offset, size);
    Tint(button, color);
    return button;
}

// A pedal or steering button: held, not clicked.
Ref<engine::HoldButton> MakeHold(const std::string& name, GameObject& parent, const std::string& caption,
                                 glm::vec2 anchor, glm::vec2 offset, glm::vec2 size, const Color& color) {
    // The panel image is both the background and the target graphic of the button added to its
    // object. The caption fills it and takes no raycasts, so a press lands on the panel and not on
    // the text.
    auto image = UiFactory::CreatePanel(name, parent, size, color, 18);
    Pin(RectOf(*image), anchor, offset, size);
    auto button = image->GameObject().AddComponent<engine::HoldButton>();
    button->SetTargetGraphic(image);
    auto label = UiFactory::CreateLabel("Text", image->GameObject(), caption, size, 20);
    RectOf(*label).Stretch();
    label->SetAlignment(engine::TextAlignment::Center);
    label->SetFontWeight(700);
    label->SetRaycastTarget(false);
    return button;
}

const Color kTranslucent{0.10f, 0.11f, 0.14f, 0.78f};

}  // namespace

// Row i of suspensionSliders belongs to carNames[i], so the caller must keep its cars in the same
// order as the names.
WorldControls WorldControls::Build(const std::vector<std::string>& carNames, float scale) {
    WorldControls c;
    c.canvas = UiFactory::CreateCanvas("WorldCanvas", scale, 10);
    GameObject& root = c.canvas->GameObject();

    // --- walking ---
    auto joystickBase = UiFactory::CreatePanel("Joystick", root, {200, 200}, Color(1, 1, 1, 0.16f), 100);
    Pin(RectOf(*joystickBase), {0, 0}, {48, 48}, {200, 200});
    joystickBase->SetOutline(3, Color(1, 1, 1, 0.35f));
    auto handle = UiFactory::CreatePanel("Handle", joystickBase->GameObject(), {88, 88}, Color(1, 1, 1, 0.55f), 44);
    c.joystick = joystickBase->GameObject().AddComponent<engine::FixedJoystick>();
    c.joystick->SetHandle(RefTo(RectOf(*handle)));
    c.driveButton = MakeButton("DriveButton", root, "DRIVE", {1, 0}, {48, 170}, {180, 64}, UiTheme::Accent());
    // A touch screen has no Space bar: the jump is a button under the drive button.
    c.jumpButton = MakeHold("JumpButton", root, "JUMP", {1, 0}, {48, 48}, {180, 96}, kTranslucent);
    c.jumpButton->SetInputButton("Jump");

    // --- driving ---
    c.exitCarButton = MakeButton("ExitCarButton", root, "EXIT", {0, 1}, {24, 24}, {120, 52}, kTranslucent);
    c.uipanel = Group("UiPanel", root);
    GameObject& panel = *c.uipanel;
    // The right-hand controls run leftwards from the edge without touching: gas covers 40 to 160,
    // brake 176 to 316, D 332 to 404 and R 416 to 488. Widening one means moving those after it.
    c.gasButton = MakeHold("GasButton", panel, "GAS", {1, 0}, {40, 40}, {120, 190}, Color(0.16f, 0.55f, 0.30f, 0.9f));
    c.brakeButton = MakeHold("BrakeButton", panel, "BRAKE", {1, 0}, {176, 40}, {140, 130}, Color(0.70f, 0.18f, 0.18f, 0.9f));
    c.leftButton = MakeHold("LeftButton", panel, "<", {0, 0}, {40, 40}, {120, 120}, kTranslucent);
    c.rightButton = MakeHold("RightButton", panel, ">", {0, 0}, {176, 40}, {120, 120}, kTranslucent);
    c.dButton = MakeButton("Dbutton", panel, "D", {1, 0}, {332, 40}, {72, 72}, Color(0.20f, 0.30f, 0.55f, 0.9f));
    c.rButton = MakeButton("Rbutton", panel, "R", {1, 0}, {416, 40}, {72, 72}, Color(0.45f, 0.30f, 0.15f, 0.9f));

    c.startStopCanvas = Group("StartStopCanvas", panel);
    // START and STOP fill the same rectangle above D and R, so whatever shows one has to hide the
    // other.
    c.startButton = MakeButton("StartButton", *c.startStopCanvas, "START", {1, 0}, {352, 128}, {120, 64}, Color(0.16f, 0.55f, 0.30f, 0.9f));
    c.stopButton = MakeButton("StopButton", *c.startStopCanvas, "STOP", {1, 0}, {352, 128}, {120, 64}, Color(0.70f, 0.18f, 0.18f, 0.9f));

    c.lightControlUI = Group("LightControlUI", panel);
    GameObject& lights = *c.lightControlUI;
    const glm::vec2 small{112, 48};
    // Distance of the next button from the right edge. Each topRow call adds 122 (112 wide plus a
    // gap of 10), so the row grows leftwards in call order: 24, 146, 268 and so on up to 756.
    float x = 24;
    auto topRow = [&](const std::string& name, const std::string& caption) {
        auto button = MakeButton(name, lights, caption, {1, 1}, {x, 24}, small, kTranslucent);
        x += small.x + 10;
        return button;
    };
    c.suspensionButton = topRow("SuspensionButton", "SUSPENSION");
    c.hornOpenButton = topRow("HornOpenButton", "HORN");
    c.trunkButton = topRow("TrunkButton", "TRUNK");
    c.doorLockButton = topRow("DoorLockButton", "LOCK");
    c.hazardButton = topRow("HazardButton", "HAZARD");
    c.rightSignalButton = topRow("RightSignalButton", "SIGNAL >");
    c.leftSignalButton = topRow("LeftSignalButton", "< SIGNAL");
    // The two light buttons share the last slot, at x = 878 after seven steps, and are told apart
    // by colour. They bypass topRow because x must not advance between them.
    c.lightOnButton = MakeButton("LightOnButton", lights, "LIGHTS", {1, 1}, {x, 24}, small, kTranslucent);
    c.lightOffButton = MakeButton("LightOffButton", lights, "LIGHTS", {1, 1}, {x, 24}, small, Color(0.85f, 0.70f, 0.20f, 0.9f));
    // Dark text, for contrast with the yellow fill.
    if (auto label = c.lightOffButton->GameObject().GetComponentInChildren<engine::Label>()) label->SetColor(Color(0.1f, 0.1f, 0.1f, 1));
    Tint(c.hazardButton, Color(0.60f, 0.33f, 0.05f, 0.9f));

    // The horn panel: six horns and a close button.
    auto horns = UiFactory::CreatePanel("HornPanel", panel, {420, 200}, Color(0.06f, 0.07f, 0.09f, 0.9f), 16);
    // 84 down clears the top row, which ends at 24 + 48 = 72. The suspension panel hangs from the
    // same point.
    Pin(RectOf(*horns), {1, 1}, {24, 84}, {420, 200});
    c.hornPanel = RefTo(horns->GameObject());
    for (int i = 0; i < 7; ++i) {
        bool close = i == 6;
        std::string caption = close ? "CLOSE" : "HORN " + std::to_string(i + 1);
        // Horns fill three columns and two rows from the top left: i = 4 is column 1, row 1, at
        // {148, 74}. The last column ends at 404, which leaves the same margin of 16 in the 420
        // wide panel.
        glm::vec2 offset = close ? glm::vec2(16, 16) : glm::vec2(16 + float(i % 3) * 132, 16 + float(i / 3) * 58);
        glm::vec2 anchor = close ? glm::vec2(0.5f, 0) : glm::vec2(0, 1);
        // The index carries meaning for users of the array: 0 to 5 are horns, 6 is the close
        // button.
        c.hornButtons[std::size_t(i)] =
            MakeButton("Button" + std::to_string(i + 1), *c.hornPanel, caption, anchor, offset, {124, 48},
                       close ? UiTheme::SurfaceRaised() : Color(0.25f, 0.30f, 0.45f, 1));
    }
    RectOf(*c.hornButtons[6]).SetAnchoredPosition({0, 16});

    // The suspension panel: a row of two sliders per car.
    float rows = float(carNames.size());
    // Height follows the number of cars: three give 56 + 156 = 212, and the last row, at y = 148,
    // ends at 188.
    glm::vec2 suspensionSize{520, 56 + 52 * rows};
    auto suspension = UiFactory::CreatePanel("SuspensionPanel", panel, suspensionSize, Color(0.06f, 0.07f, 0.09f, 0.9f), 16);
    Pin(RectOf(*suspension), {1, 1}, {24, 84}, suspensionSize);
    c.suspensionPanel = RefTo(suspension->GameObject());
    // One label heads both columns; the run of spaces pushes TILT over the second slider, so font
    // size and spacing belong together.
    auto heading = UiFactory::CreateLabel("SuspensionHeading", *c.suspensionPanel, "HEIGHT                    TILT", {480, 24}, 14);
    Pin(RectOf(*heading), {0, 1}, {150, 14}, {360, 24});
    for (std::size_t i = 0; i < carNames.size(); ++i) {
        float y = 44 + 52 * float(i);
        auto name = UiFactory::CreateLabel(carNames[i] + "Label", *c.suspensionPanel, carNames[i], {130, 40}, 15);
        Pin(RectOf(*name), {0, 1}, {16, y}, {130, 40});
        name->SetAlignment(engine::TextAlignment::Left);
        std::array<Ref<engine::Slider>, 2> sliders;
        for (int k = 0; k < 2; ++k) {
            auto slider = UiFactory::CreateSlider(carNames[i] + (k == 0 ? "VerticalSlider" : "FrontRearSlider"),
                                                  *c.suspensionPanel, {170, 40});
            // The columns start at 150 and 334; the second ends at 504, inside the 520 wide panel.
            Pin(RectOf(*slider), {0, 1}, {150 + 184 * float(k), y}, {170, 40});
            slider->SetMinValue(-1);
            slider->SetMaxValue(1);
            // The middle of the range stands for the untouched pose. Setting it without
            // notification keeps listeners from seeing a change nobody made.
            slider->SetValueWithoutNotify(0);
            sliders[std::size_t(k)] = slider;
        }
        c.suspensionSliders.push_back(sliders);
    }

    // Starts empty; the text is filled in from outside through the returned reference.
    c.speedLabel = UiFactory::CreateLabel("SpeedLabel", panel, "", {260, 40}, 22);
    Pin(RectOf(*c.speedLabel), {0.5f, 0}, {0, 28}, {260, 40});
    c.speedLabel->SetAlignment(engine::TextAlignment::Center);
    c.speedLabel->SetFontWeight(700);
    c.speedLabel->SetRaycastTarget(false);
    return c;
}

}  // namespace game
