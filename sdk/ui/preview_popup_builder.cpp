/*
 * Assembles the details popup object by object and hands the pieces to a SkyboxPreviewPopup
 * component. Build works from the outside in: a full-screen backdrop, a card whose children are
 * stacked by a vertical layout group, then the card's rows in their order from top to bottom, most
 * of them stored in a field of the popup as they are made. The sky view joins a raw image in the
 * card to a sphere and a camera that live in the world, outside the popup's tree. Once built, the
 * card is sized each frame by FitInParent.
 */
#include "sdk/ui/preview_popup_builder.hpp"

#include <algorithm>

#include "engine/core/build_scope.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/layout_element.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"
#include "sdk/ui/aspect_layout_element.hpp"
#include "sdk/ui/panel_placement.hpp"
#include "sdk/ui/skybox_preview_view.hpp"

namespace vellacor {
namespace {

using engine::Color;
using engine::UiFactory;
using engine::UiTheme;
using placement::Anchor;
using placement::Pin;
using placement::RectOf;

// Keeps a centred card inside its parent: at most `maxSize`, at least `margin` from each edge.
class FitInParent : public engine::Component {
public:
    glm::vec2 maxSize{560, 720};
    glm::vec2 margin{12, 24};

protected:
    // Works the size out anew each frame, so a turned or resized screen is followed without an
    // event. With the default fields, a parent of 400 by 800 gives min(560, 400 - 24) = 376 by
    // min(720, 800 - 48) = 720.
    void LateUpdate() override {
        auto rect = GetComponent<engine::RectTransform>();
        auto* parent = rect ? rect->Transform().Parent() : nullptr;
        auto parentRect = parent ? parent->GameObject().GetComponent<engine::RectTransform>() : nullptr;
        // Without a RectTransform here, a parent, or a RectTransform on that parent, the size
        // stays as it was.
        if (!parentRect) return;
        engine::Rect area = parentRect->LocalRect();
        glm::vec2 size(std::min(maxSize.x, area.width - 2 * margin.x), std::min(maxSize.y, area.height - 2 * margin.y));
        // A parent smaller than its two margins would give a negative size: a width of 20 gives 20
        // - 24 = -4, which becomes 0.
        rect->SetSizeDelta(glm::max(size, glm::vec2(0)));
    }
};

// The label starts empty; its text is set afterwards. The 300 by 20 is a starting size, since the
// card's column sizes its own children.
engine::Ref<engine::Label> Line(const std::string& name, engine::GameObject& parent, float size = UiTheme::SmallFontSize(),
                                const Color& color = UiTheme::TextMuted()) {
    auto label = UiFactory::CreateLabel(name, parent, "", {300, 20}, size);
    label->SetColor(color);
    return label;
}

// Minimum and preferred height are the same, so the layout group has one height to give the row.
// The header and the action row are bare rectangles with no text or picture to take a height from.
void FixedHeight(engine::GameObject& object, float height) {
    auto element = object.AddComponent<engine::LayoutElement>();
    element->SetMinHeight(height);
    element->SetPreferredHeight(height);
}

}  // namespace

engine::Ref<SkyboxPreviewPopup> PreviewPopupBuilder::Build(engine::GameObject& parent, const PreviewPopupPartners& partners) {
    engine::BuildScope scope;
    // The popup's object covers the screen with its backdrop; the card sits in the middle.
    auto scrim = UiFactory::CreatePanel("PreviewPopup", parent, {0, 0}, UiTheme::Scrim());
    // Anchored to opposite corners of the parent, so the backdrop follows its size; the zero size
    // given at creation is not what shows.
    Anchor(RectOf(scrim), {0, 0}, {1, 1});
    auto& root = scrim->GameObject();
    // Nothing further down switches the root on again, so the caller receives the popup hidden and
    // has to show it.
    root.SetActive(false);
    auto popup = root.AddComponent<SkyboxPreviewPopup>();
    popup->_generator = partners.generator;
    popup->_toggleHistoryPanel = partners.toggleHistoryPanel;

    // 340 by 600 is just the size at creation: FitInParent replaces it once the popup is active.
    auto card = UiFactory::CreatePanel("Card", root, {340, 600}, UiTheme::Surface(), 16);
    card->SetOutline(1, UiTheme::Outline());
    card->GameObject().AddComponent<FitInParent>();
    auto column = card->GameObject().AddComponent<engine::VerticalLayoutGroup>();
    column->SetPadding({16, 16, 14, 14});
    column->SetSpacing(6);
    // The column sets both the width and the height of its rows. Rows are stretched to the card's
    // width, but spare height is not shared out among them.
    column->SetControlChildSize(true, true);
    column->SetChildForceExpand(true, false);
    auto& c = card->GameObject();

    // Title line: world number, model tag, close.
    auto header = UiFactory::CreateRect("Header", c, {300, 44});
    FixedHeight(header->GameObject(), 44);
    popup->_titleText = UiFactory::CreateLabel("TitleText", header->GameObject(), "", {200, 44}, UiTheme::TitleFontSize());
    popup->_titleText->SetFontWeight(700);
    popup->_titleText->SetAlignment(engine::TextAlignment::Left);
    popup->_titleText->SetWordWrapping(false);
    // Tied to both sides of the header, so the title widens with the card; its right end is held
    // back by 150 for what stands there.
    Anchor(RectOf(popup->_titleText), {0, 0}, {1, 1}, {0, 0}, {-150, 0});
    auto tag = UiFactory::CreatePanel("Model3Tag", header->GameObject(), {64, 22}, UiTheme::AccentMuted(), 6);
    // 92 from the right edge is the 84 of the Close button plus a gap of 8.
    Pin(RectOf(tag), {1, 0.5f}, {64, 22}, {-92, 0});
    auto tagText = UiFactory::CreateLabel("Text", tag->GameObject(), "MODEL 3", {64, 22}, 11);
    tagText->SetFontWeight(700);
    tagText->SetAlignment(engine::TextAlignment::Center);
    Anchor(RectOf(tagText), {0, 0}, {1, 1});
    popup->_model3Tag = engine::RefTo(tag->GameObject());
    popup->_closeButton = UiFactory::CreateButton("CloseButton", header->GameObject(), "Close", {84, 40});
    Pin(RectOf(popup->_closeButton), {1, 0.5f}, {84, 40});

    // The 360° view and its camera, far from the scene's own sky.
    auto viewImage = UiFactory::CreateRawImage("PreviewView", c, {300, 150});
    // The height is given as a share of the width, so the picture keeps its shape as the card
    // changes: 300 wide gives 150 here, and 75 for the depth picture with its 0.25.
    viewImage->GameObject().AddComponent<AspectLayoutElement>()->heightToWidth(0.5f);
    // The sphere and the camera get no parent, so switching the popup's root on or off does not
    // switch them. Both stand at the same point, which puts the camera at the sphere's centre,
    // looking out.
    auto sphereObject = engine::GameObject::Create("PreviewSkybox");
    sphereObject->Transform().SetPosition({0, -1000, 0});
    popup->_previewSkyboxRenderer = sphereObject->AddComponent<engine::MeshRenderer>();
    auto cameraObject = engine::GameObject::Create("PreviewCamera");
    cameraObject->Transform().SetPosition({0, -1000, 0});
    auto camera = cameraObject->AddComponent<engine::Camera>();
    camera->SetFieldOfView(70);
    // The view draws what this camera sees itself; an enabled camera would also be drawn over the
    // whole screen by the frame composer.
    camera->SetEnabled(false);
    popup->_previewCamera = cameraObject->AddComponent<VellaDemoCamera>();
    popup->_previewCamera->SetSkyboxSphere(engine::RefTo(sphereObject->Transform()));
    popup->_previewCamera->SetRectTransform(engine::RefTo(RectOf(viewImage)));
    popup->_previewCamera->SetAutoPan(false);
    popup->_previewCamera->SetZoomMin(-0.6f);
    popup->_previewCamera->SetZoomMax(0.6f);
    auto view = viewImage->GameObject().AddComponent<SkyboxPreviewView>();
    view->_camera = camera;
    // The popup and the view hold the same renderer, so both work on one sphere.
    view->_sphereRenderer = popup->_previewSkyboxRenderer;

    popup->_promptText = UiFactory::CreateLabel("PromptText", c, "", {300, 20}, UiTheme::FontSize());
    popup->_negativeTextTitle = Line("NegativeTextTitle", c, UiTheme::SmallFontSize(), UiTheme::TextMuted());
    popup->_negativeTextTitle->SetText("<b>Negative text</b>");
    popup->_negativePromptScrollRect = UiFactory::CreateScrollView("NegativePromptScrollRect", c, {300, 56});
    FixedHeight(popup->_negativePromptScrollRect->GameObject(), 56);
    // The text goes into the scroll view's content, not into the card, so a long one scrolls
    // within the fixed height of 56 instead of pushing the later rows down.
    popup->_negativePromptText = Line("NegativePromptText", popup->_negativePromptScrollRect->Content()->GameObject(),
                                      UiTheme::SmallFontSize(), UiTheme::Text());

    popup->_statusText = Line("StatusText", c);
    popup->_seedText = Line("SeedText", c);
    popup->_styleText = Line("StyleText", c);
    popup->_typeText = Line("TypeText", c);
    popup->_dateCompletedText = Line("DateCompletedText", c);
    popup->_depthMapStatusText = Line("DepthMapStatusText", c);
    popup->_remixDetails = Line("RemixDetails", c);
    popup->_depthMapText = Line("DepthMapText", c);
    popup->_depthPreviewImage = UiFactory::CreateRawImage("DepthPreviewImage", c, {300, 75});
    popup->_depthPreviewImage->GameObject().AddComponent<AspectLayoutElement>()->heightToWidth(0.25f);

    // Actions: like on the left, view on the right.
    auto actions = UiFactory::CreateRect("Actions", c, {300, 48});
    FixedHeight(actions->GameObject(), 48);
    // The row has no layout group, so its two controls are pinned to opposite ends and move apart
    // as the card widens.
    popup->_likeToggle = UiFactory::CreateToggle("LikeToggle", actions->GameObject(), "Like", {120, 48});
    Pin(RectOf(popup->_likeToggle), {0, 0.5f}, {120, 48});
    popup->_viewButton = UiFactory::CreateButton("ViewButton", actions->GameObject(), "VIEW", {140, 48});
    Pin(RectOf(popup->_viewButton), {1, 0.5f}, {140, 48});
    // The accent colour is applied only when the button's own object carries an Image.
    if (auto image = popup->_viewButton->GameObject().GetComponent<engine::Image>()) image->SetColor(UiTheme::Accent());
    return popup;
}

}  // namespace vellacor
