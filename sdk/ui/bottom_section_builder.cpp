// The prompt sheet (`BottomSection`): mode tabs with their underline and hint line, the remix
// image panel, the prompt panel (style, prompt, counters and warnings, switches, negative text),
// the generate button over its progress bar, the tip line, and the mesh creator in place of the
// prompt panel.

#include "engine/ui/content_size_fitter.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/rect_mask.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_font.hpp"
#include "sdk/ui/aspect_layout_element.hpp"
#include "sdk/ui/current_height_layout_element.hpp"
#include "sdk/ui/disabled_color.hpp"
#include "sdk/ui/hoverable.hpp"
#include "sdk/ui/input_field_resizer.hpp"
#include "sdk/ui/remix_panel.hpp"
#include "sdk/ui/detail/screen_builder_kit.hpp"
#include "sdk/ui/detail/screen_panels.hpp"

namespace vellacor::screen_panels {

using namespace screen_kit;
using engine::UiTheme;

namespace {

constexpr engine::Color kSheet{0.075f, 0.082f, 0.102f, 0.94f};
// The strip takes 3 * 68 + 2 * 4 = 212 and the mesh button 64 more, 276 in all, which leaves 44 of
// the 320 points for the sheet's padding. Widening a tab by 4 costs 12 of those.
constexpr float kTabWidth = 68;  // three tabs and the mesh button fit a 320-point phone
constexpr float kTabGap = 4;
constexpr float kUnderlineWidth = 44;
// Both remix sizes are taken from RuntimeGuiManager, so that the panel built here and the code
// there work from the same numbers.
constexpr float kRemixPanelHeight = RuntimeGuiManager::RemixPanelHeight;
constexpr float kRemixImageWidth = RuntimeGuiManager::RemixImageWidth;

engine::Ref<engine::Button> Tab(const std::string& name, engine::GameObject& parent, const std::string& caption,
                                float width) {
    auto button = FlatButton(name, parent, caption, width, kSmallTouch, UiTheme::Text(), 15);
    button->GameObject().AddComponent<Hoverable>();
    return button;
}

// A counter line: the warning (left, red, hidden until a check fails) and the counter (right).
void CounterLine(engine::GameObject& parent, const std::string& prefix, engine::Ref<engine::GameObject>& warning,
                 engine::Ref<engine::Label>& counter) {
    // The warning and the counter share one line and are placed by their anchors, not by a row, so
    // hiding the warning does not move the counter.
    auto line = Block(prefix + "Footer", parent, 20);
    Size(line->GameObject(), -1, 20);
    auto warningObject = Fill(prefix + "CharacterWarning", line->GameObject(), 0, 0, 100, 0);
    Caption(Fill("Text", warningObject->GameObject())->GameObject(), "", 13, 600, UiTheme::Danger(),
            engine::TextAlignment::Left);
    warningObject->GameObject().SetActive(false);
    // The reference is to the object around the label, so switching it on or off takes the text
    // with it. The text itself is in the child named "Text", which starts empty.
    warning = engine::RefTo(warningObject->GameObject());
    auto counterObject = Fill(prefix + "CharacterLimit", line->GameObject());
    // Both x anchors sit on the right edge, so the 96 below is the counter's real width; the y
    // anchors span the line, so a height of 0 there means the full height of the line.
    counterObject->SetAnchors({1, 0}, {1, 1});
    counterObject->SetPivot({1, 0.5f});
    counterObject->SetSizeDelta({96, 0});
    counter = Caption(counterObject->GameObject(), "", 13, 500, UiTheme::Text(), engine::TextAlignment::Right);
}

engine::Ref<engine::InputField> Input(const std::string& name, engine::GameObject& parent,
                                      const std::string& placeholder, engine::LineType lineType, float height) {
    auto field = engine::UiFactory::CreateInputField(name, parent, placeholder, {100, height}, lineType);
    if (auto background = field->GetComponent<engine::Image>()) background->SetCornerRadius(14);
    // Typed text and placeholder get the same size, so the text does not jump when the first
    // character replaces the placeholder.
    field->TextComponent()->SetFontSize(16);
    field->Placeholder()->SetFontSize(16);
    return field;
}

void BuildTabs(engine::GameObject& sheet, Layout& ui) {
    auto tabs = Block("ModeTabs", sheet, kSmallTouch);
    Row(tabs->GameObject(), 0);
    auto strip = Block("TabStrip", tabs->GameObject(), kSmallTouch);
    // The strip has a fixed width of 3 * 68 + 2 * 4 = 212. The underline positions below are
    // worked out from the same tab width and gap, so a fourth tab or another gap has to be
    // reflected in both.
    Size(strip->GameObject(), 3 * kTabWidth + 2 * kTabGap, kSmallTouch);
    Row(strip->GameObject(), kTabGap);
    ui._createButton = Tab("CreateButton", strip->GameObject(), "Create", kTabWidth);
    ui._remixButton = Tab("RemixButton", strip->GameObject(), "Remix", kTabWidth);
    ui._editButton = Tab("EditButton", strip->GameObject(), "Edit", kTabWidth);

    // The underline hangs from the strip's lower-left corner, which is the strip's pivot, so its
    // local x is the same whatever the width of the sheet.
    strip->SetPivot({0, 0});
    auto underline = engine::GameObject::Create("CreateRemixUnderline", &strip->GameObject());
    auto line = underline->AddComponent<engine::RectTransform>();
    line->SetAnchors({0, 0}, {0, 0});
    line->SetPivot({0, 0});
    line->SetSizeDelta({kUnderlineWidth, 3});
    // Centres the underline below the first tab: (68 - 44) / 2 = 12 from the strip's left edge.
    const float createX = (kTabWidth - kUnderlineWidth) / 2;
    line->SetAnchoredPosition({createX, 2});
    // The underline is a child of the strip's row. Without this the row would lay it out as one
    // more tab and override the position set above.
    underline->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    Paint(*underline, UiTheme::Accent(), 1.5f)->SetRaycastTarget(false);
    ui._createRemixUnderline = line;
    // This is the underline's x below the Remix tab, measured from the strip's left edge and not
    // from its Create position: 12 + 68 + 4 = 84. One tab further, below Edit, it would be 156.
    ui._remixUnderlineOffset = createX + kTabWidth + kTabGap;

    // The spacer takes up the width left over between the strip and the mesh button, which keeps
    // that button at the right end of the row.
    auto spacer = Block("Spacer", tabs->GameObject(), kSmallTouch);
    Size(spacer->GameObject(), 0, kSmallTouch, 1);
    ui._meshCreatorButton = Tab("MeshCreatorButton", tabs->GameObject(), "Mesh", 64);

    // The tooltip over the Edit tab, hidden until the tab is hovered.
    auto tooltip = engine::GameObject::Create("ModeTooltip", &ui._editButton->GameObject());
    auto tip = tooltip->AddComponent<engine::RectTransform>();
    // Anchored to the middle of the tab's top edge and pivoted at its own bottom edge, the tooltip
    // floats above the tab, with the 4 set below as the gap. Its 120 width is wider than the tab
    // and spreads evenly to both sides.
    tip->SetAnchors({0.5f, 1}, {0.5f, 1});
    tip->SetPivot({0.5f, 0});
    tip->SetSizeDelta({120, 30});
    tip->SetAnchoredPosition({0, 4});
    // The tooltip takes no pointer input, so showing it does not get in the way of what lies
    // beneath it.
    Paint(*tooltip, UiTheme::SurfaceRaised(), 8)->SetRaycastTarget(false);
    tooltip->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    Caption(Fill("Text", *tooltip)->GameObject(), "", 13, 500, UiTheme::Text());
    tooltip->SetActive(false);
    ui._modeTooltip = tooltip;

    // The label starts empty. The hints for the modes are kept in the layout, and none of them is
    // chosen here.
    ui._hintText = Text("HintText", sheet, "", 14, 400, UiTheme::TextMuted());
    ui._createHint = "Describe a world, pick a style and press Generate.";
    ui._remixHint = "Remix repaints this world from your prompt.";
    ui._editHint = "Edit a world in place.";
    ui._meshCreatorHint = "Push the ground in and out around you.";
}

void BuildRemixPanel(engine::GameObject& sheet, Layout& ui) {
    // The remix image on the left at its own aspect, the panel's controls (RemixPanel) beside it:
    // low enough that the sheet keeps its place on a phone.
    auto panel = Block("RemixImagePanel", sheet, kRemixPanelHeight);
    Row(panel->GameObject(), 10);
    auto image = engine::UiFactory::CreateRawImage("RemixImage", panel->GameObject(), {kRemixImageWidth, 88});
    // Only the width is fixed here. The element's preferred height is its current width times
    // heightToWidth(), which stays 1, a square, until the ratio of the actual image is set.
    auto aspect = image->GameObject().AddComponent<AspectLayoutElement>();
    aspect->SetPreferredWidth(kRemixImageWidth);
    ui._remixImage = image;
    auto controls = Block("RemixControls", panel->GameObject(), kRemixPanelHeight);
    Size(controls->GameObject(), -1, kRemixPanelHeight, 1);
    Column(controls->GameObject(), 8);
    auto view = engine::UiFactory::CreateToggle("ViewControlImageToggle", controls->GameObject(), "Show result",
                                                {160, kSmallTouch});
    Size(view->GameObject(), -1, kSmallTouch);
    auto close = PillButton("CloseButton", controls->GameObject(), "Remove", -1, kSmallTouch, UiTheme::SurfaceRaised(),
                            UiTheme::Text());
    auto remixPanel = panel->GameObject().AddComponent<RemixPanel>();
    // The close button and the view toggle are handed to the RemixPanel component, while the
    // upload button goes into the layout, although all three stand in the same column.
    remixPanel->_closeButton = close;
    remixPanel->_viewControlImageToggle = view;
    ui._uploadButton = PillButton("UploadButton", controls->GameObject(), "Upload", -1, kSmallTouch,
                                  UiTheme::SurfaceRaised(), UiTheme::Text());
    // Hidden only after its content is built and wired. The layout keeps the reference through
    // which the panel can be shown later.
    panel->GameObject().SetActive(false);
    ui._remixImagePanel = engine::RefTo(panel->GameObject());
}

// Builds the panel from top to bottom, since the order of creation is the order in its column. The
// style button is returned for SheetParts; the layout receives only the button's caption.
engine::Ref<engine::Button> BuildPromptPanel(engine::GameObject& sheet, Layout& ui) {
    auto panel = Block("PromptPanel", sheet, 300);
    Column(panel->GameObject(), 6);
    ui._promptPanel = engine::RefTo(panel->GameObject());

    // The style row: shows the chosen style and opens the picker.
    auto styleButton = PillButton("StyleButton", panel->GameObject(), "", -1, kTouch, UiTheme::SurfaceRaised(),
                                  UiTheme::Text());
    if (auto image = styleButton->GetComponent<engine::Image>()) image->SetCornerRadius(14);
    auto& styleObject = styleButton->GameObject();
    // The caption is the selected style's name, at the left, with a chevron at the right.
    auto& captionObject = styleObject.Transform().Find("Text")->GameObject();
    // The rename has to follow the lookup above, which finds the caption under the name "Text".
    // From here on it can only be found as "SelectedStyleText".
    captionObject.SetName("SelectedStyleText");
    auto captionRect = captionObject.GetComponent<engine::RectTransform>();
    // The caption is inset by 16 on the left and 40 on the right; the wider right inset keeps its
    // box clear of the chevron.
    captionRect->SetOffsetMin({16, 0});
    captionRect->SetOffsetMax({-40, 0});
    auto styleLabel = captionObject.GetComponent<engine::Label>();
    styleLabel->SetText("Select a Style");
    styleLabel->SetAlignment(engine::TextAlignment::Left);
    ui._selectedStyleText = styleLabel;
    auto chevron = Fill("Chevron", styleObject, 0, 0, 16, 0);
    Caption(chevron->GameObject(), "\xE2\x80\xBA", 24, 500, UiTheme::TextMuted(), engine::TextAlignment::Right)  // "›"
        ->GameObject()
        .AddComponent<DisabledColor>();

    auto prompt = Input("PromptInput", panel->GameObject(), "Describe your world…", engine::LineType::MultiLineNewline, 52);
    // Six lines at most: a long prompt must not push the generate button off the screen.
    prompt->GameObject().AddComponent<CurrentHeightLayoutElement>()->SetMaxHeight(6 * 21 + 31);
    // The limit above comes to 6 * 21 + 31 = 157. The prompt is given no fixed Size, unlike the
    // negative text field below, because its height may change up to that limit.
    prompt->GameObject().AddComponent<InputFieldResizer>();
    ui._promptInput = prompt;
    // The prefix names the objects, here "PromptFooter", "PromptCharacterWarning" and
    // "PromptCharacterLimit", and the two layout references are filled in by the call.
    CounterLine(panel->GameObject(), "Prompt", ui._promptCharacterWarning, ui._promptCharacterLimit);

    auto switches = Block("Switches", panel->GameObject(), kSmallTouch);
    Row(switches->GameObject(), 16);
    ui._enhancePromptToggle = Switch("EnhancePromptToggle", switches->GameObject(), "Enhance prompt", -1);
    ui._negativeTextToggle = Switch("NegativeTextToggle", switches->GameObject(), "Negative text", -1);

    auto negative = Block("NegativeText", panel->GameObject(), 80);
    Column(negative->GameObject(), 6);
    ui._negativeTextInput =
        Input("NegativeTextInput", negative->GameObject(), "What to leave out", engine::LineType::SingleLine, kTouch);
    Size(ui._negativeTextInput->GameObject(), -1, kTouch);
    // The counter stays in this block, but the warning created with it is only parked here until
    // BuildGenerate moves it to the sheet.
    CounterLine(negative->GameObject(), "NegativeText", ui._negativeTextCharacterWarning, ui._negativeTextCharacterLimit);
    // The negative text shows while it is sent. Its warning moves out of it, next to the generate
    // button: the limit blocks a generation even while the text is not sent.
    ui._negativeTextToggle->OnObjects.push_back(engine::RefTo(negative->GameObject()));

    auto actions = Block("WorldActions", panel->GameObject(), kSmallTouch);
    Row(actions->GameObject(), 16);
    auto like = engine::UiFactory::CreateToggle("LikeToggle", actions->GameObject(), "Like", {100, kSmallTouch});
    Size(like->GameObject(), -1, kSmallTouch, 1);
    // The outline is optional: a toggle without a "Background" child is left as it is, but a child
    // of that name must carry an Image.
    if (auto box = like->GameObject().Transform().Find("Background")) {
        box->GameObject().GetComponent<engine::Image>()->SetOutline(1.5f, UiTheme::TextMuted());
    }
    ui._likeToggle = like;
    ui._showSpheresToggle = Switch("ShowSpheresToggle", actions->GameObject(), "Spheres", -1);

    return styleButton;
}

void BuildGenerate(engine::GameObject& sheet, Layout& ui) {
    // The negative text's warning, shown above the button that it stops.
    auto& warning = *ui._negativeTextCharacterWarning;
    // The warning must exist by now, so BuildPromptPanel has to run first. It is moved before the
    // generate block is created, because the sheet's column follows the order of its children and
    // the warning belongs above the button.
    warning.Transform().SetParent(&sheet.Transform());
    auto warningRect = warning.GetComponent<engine::RectTransform>();
    // In its old line the warning was stretched to its parent. With both anchors on one point the
    // size delta becomes a plain size, 100 by 20, instead of a difference from the sheet's size.
    warningRect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    warningRect->SetSizeDelta({100, 20});
    Size(warning, -1, 20);

    auto block = Block("GenerateSection", sheet, 62);
    Column(block->GameObject(), 8);
    ui._generateButton = PillButton("GenerateButton", block->GameObject(), "GENERATE", -1, 52, UiTheme::Accent(),
                                    {0.03f, 0.05f, 0.12f, 1}, 700);
    Size(ui._generateButton->GameObject(), -1, 52);
    auto track = Block("ProgressTrack", block->GameObject(), 4);
    Size(track->GameObject(), -1, 4);
    Paint(track->GameObject(), UiTheme::SurfaceRaised(), 2)->SetRaycastTarget(false);
    auto fill = engine::GameObject::Create("ProgressBar", &track->GameObject());
    auto bar = fill->AddComponent<engine::RectTransform>();
    // The bar is tied to the track's left edge and spans its height. Its width is exactly the x of
    // its size delta, so 0 is an empty bar, and the left pivot makes it grow to the right.
    bar->SetAnchors({0, 0}, {0, 1});
    bar->SetPivot({0, 0.5f});
    bar->SetSizeDelta({0, 0});
    Paint(*fill, UiTheme::Accent(), 2)->SetRaycastTarget(false);
    ui._progressBar = bar;

    auto tips = Block("TipContainer", sheet, 40);
    Column(tips->GameObject(), 0);
    auto tip = Text("TipText", tips->GameObject(), "", 14, 400, UiTheme::TextMuted());
    // Long tips wrap inside the fixed height of 40 set below, so the space reserved for them does
    // not depend on their length.
    tip->SetWordWrapping(true);
    Size(tip->GameObject(), -1, 40);
    ui._tipText = tip;
    tips->GameObject().SetActive(false);
    ui._tipContainer = engine::RefTo(tips->GameObject());
}

void BuildMeshCreator(engine::GameObject& sheet, Layout& ui, const GeneratorScreenSettings& settings) {
    auto panel = Block("MeshCreator", sheet, 200);
    Column(panel->GameObject(), 10);
    // The space before "Back" also ends the hex escape: B, a and c are hex digits and would
    // otherwise be read as part of \x90.
    ui._meshCreatorBackButton = FlatButton("MeshCreatorBackButton", panel->GameObject(), "\xE2\x86\x90 Back", 96,
                                           kSmallTouch, UiTheme::Text(), 15);  // "← Back"
    Text("DensityTitle", panel->GameObject(), "Mesh density", 13, 600, UiTheme::TextMuted());
    auto densities = Block("Densities", panel->GameObject(), kSmallTouch);
    Row(densities->GameObject(), 8);
    ui._lowDensityToggle = Chip("LowDensityToggle", densities->GameObject(), "Low");
    ui._mediumDensityToggle = Chip("MediumDensityToggle", densities->GameObject(), "Medium");
    ui._highDensityToggle = Chip("HighDensityToggle", densities->GameObject(), "High");
    ui._epicDensityToggle = Chip("EpicDensityToggle", densities->GameObject(), "Epic");
    Text("DepthTitle", panel->GameObject(), "Depth", 13, 600, UiTheme::TextMuted());
    auto slider = engine::UiFactory::CreateSlider("DepthScaleSlider", panel->GameObject(), {100, kTouch});
    // The range comes from the screen settings, in the same units as the depth scale. No starting
    // value is chosen here.
    slider->SetMinValue(settings.depthScaleMin);
    slider->SetMaxValue(settings.depthScaleMax);
    Size(slider->GameObject(), -1, kTouch);
    ui._depthScaleSlider = slider;
    ui._savePrefabButton = PillButton("SavePrefabButton", panel->GameObject(), "Save mesh", -1, kTouch,
                                      UiTheme::SurfaceRaised(), UiTheme::Text());
    // The mesh creator starts hidden and the prompt panel shown. Both are children of the same
    // column, so code that shows one has to hide the other, or they stack up.
    panel->GameObject().SetActive(false);
    ui._meshCreator = engine::RefTo(panel->GameObject());
}

}  // namespace

SheetParts BuildBottomSection(engine::GameObject& root, Layout& ui, const GeneratorScreenSettings& settings) {
    // The sheet is a frame that scrolls its content when the window is too low to show it whole
    // (a phone on its side); the screen layout gives it the content's height where it fits.
    auto sheet = Block("BottomSection", root, 400);
    sheet->SetSizeDelta({0, 400});
    Paint(sheet->GameObject(), kSheet, 22);
    // Clips the content to the frame; without it, content taller than the sheet would be drawn
    // beyond the sheet's edge.
    sheet->GameObject().AddComponent<engine::RectMask>();
    auto scroll = sheet->GameObject().AddComponent<engine::ScrollRect>();
    // The content is anchored to both sides of the frame and so is as wide as the frame, which
    // leaves nothing to scroll sideways.
    scroll->SetHorizontal(false);
    auto contentObject = engine::GameObject::Create("SheetContent", &sheet->GameObject());
    auto content = contentObject->AddComponent<engine::RectTransform>();
    content->SetAnchors({0, 1}, {1, 1});
    // With the pivot at the top, a change of height moves only the lower edge. Content 500 high in
    // a frame of 400 starts at the top and leaves 100 below the frame to scroll to.
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 400});
    Column(*contentObject, 8, {kMargin, kMargin, 12, kMargin});
    // The 400 above is only a starting height: the fitter replaces it with the height the column
    // asks for. The width is left to the anchors.
    contentObject->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::ContentSizeFitter::FitMode::PreferredSize);
    scroll->SetContent(content);
    ui._bottomSection = engine::RefTo(sheet->GameObject());

    // The calls run in the order in which the sections appear from top to bottom. BuildGenerate
    // also needs the warning made by BuildPromptPanel, so these two cannot change places.
    BuildTabs(*contentObject, ui);
    BuildRemixPanel(*contentObject, ui);
    auto styleButton = BuildPromptPanel(*contentObject, ui);
    BuildGenerate(*contentObject, ui);
    BuildMeshCreator(*contentObject, ui, settings);
    // Frame and content are returned separately because their heights can differ: the frame's is
    // set by the screen layout, the content's by its fitter.
    return {sheet, content, styleButton};
}

}  // namespace vellacor::screen_panels
