/*
 * Assembles ready-wired control trees from a few shared steps. Child and Stretched make the inner
 * objects, while CreateRect and CreatePanel supply the root that the larger controls start from.
 * An interactive control adds its component to that root, builds its parts beneath it and then
 * hands the component references to them. Labels, marks, tracks and knobs are taken out of
 * raycasts, so that pointer hits go to the graphic behind them.
 */
#include "engine/ui/ui_factory.hpp"

#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/content_size_fitter.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/rect_mask.hpp"
#include "engine/ui/ui_theme.hpp"

namespace engine {
namespace {

Ref<RectTransform> Child(const std::string& name, GameObject& parent) {
    auto object = GameObject::Create(name, &parent);
    return object->AddComponent<RectTransform>();
}

// Both insets are positive distances inwards. The maximum offset is measured from the parent's top
// right corner, so it is negated: insets of {14, 10} at both ends give offsets {14, 10} and {-14,
// -10}.
Ref<RectTransform> Stretched(const std::string& name, GameObject& parent, glm::vec2 insetMin = {0, 0},
                             glm::vec2 insetMax = {0, 0}) {
    auto rect = Child(name, parent);
    rect->Stretch();
    rect->SetOffsetMin(insetMin);
    rect->SetOffsetMax(-insetMax);
    return rect;
}

Ref<Label> AddLabel(GameObject& object, const std::string& text, float size, int weight, const Color& color,
                    TextAlignment alignment) {
    auto label = object.AddComponent<Label>();
    label->SetText(text);
    label->SetFontSize(size);
    label->SetFontWeight(weight);
    label->SetColor(color);
    label->SetAlignment(alignment);
    // Text would otherwise take pointer hits meant for the control behind it. This holds for
    // CreateLabel as well, so a label that should react to the pointer needs the flag turned back
    // on.
    label->SetRaycastTarget(false);
    return label;
}

}  // namespace

Ref<Canvas> UiFactory::CreateCanvas(const std::string& name, float scaleFactor, int sortOrder) {
    auto object = GameObject::Create(name);
    object->AddComponent<RectTransform>();
    object->AddComponent<CanvasScaler>()->SetScaleFactor(scaleFactor);
    auto canvas = object->AddComponent<Canvas>();
    canvas->SetSortOrder(sortOrder);
    return canvas;
}

Ref<RectTransform> UiFactory::CreateRect(const std::string& name, GameObject& parent, glm::vec2 size) {
    auto rect = Child(name, parent);
    // A size delta equals the real size only while the anchors meet in one point. If a caller
    // later spreads them, the same value is added to the anchored span instead.
    rect->SetSizeDelta(size);
    return rect;
}

Ref<Image> UiFactory::CreatePanel(const std::string& name, GameObject& parent, glm::vec2 size, const Color& color,
                                  float cornerRadius) {
    auto rect = CreateRect(name, parent, size);
    auto image = rect->GameObject().AddComponent<Image>();
    image->SetColor(color);
    image->SetCornerRadius(cornerRadius);
    return image;
}

Ref<Label> UiFactory::CreateLabel(const std::string& name, GameObject& parent, const std::string& text,
                                  glm::vec2 size, float fontSize) {
    auto rect = CreateRect(name, parent, size);
    return AddLabel(rect->GameObject(), text, fontSize, 400, UiTheme::Text(), TextAlignment::TopLeft);
}

Ref<Button> UiFactory::CreateButton(const std::string& name, GameObject& parent, const std::string& caption,
                                    glm::vec2 size) {
    auto image = CreatePanel(name, parent, size, UiTheme::SurfaceRaised(), UiTheme::CornerRadius());
    auto button = image->GameObject().AddComponent<Button>();
    button->SetTargetGraphic(image);
    // The caption keeps 12 units clear at each side, so the default 160 wide button leaves 136 for
    // text.
    auto text = Stretched("Text", image->GameObject(), {12, 0}, {12, 0});
    AddLabel(text->GameObject(), caption, UiTheme::FontSize(), 600, UiTheme::Text(), TextAlignment::Center)
        ->SetWordWrapping(false);
    return button;
}

Ref<Toggle> UiFactory::CreateToggle(const std::string& name, GameObject& parent, const std::string& caption,
                                    glm::vec2 size) {
    auto root = CreateRect(name, parent, size);
    // The clear image covers the whole row, so the caption and the gap beside the box can be hit
    // as well as the box itself.
    auto hit = root->GameObject().AddComponent<Image>();
    hit->SetColor(Color::Clear());
    auto toggle = root->GameObject().AddComponent<Toggle>();

    auto box = Child("Background", root->GameObject());
    // Anchor and pivot both sit at the middle of the left edge, so the box keeps its size and
    // place when the row is resized. It spans x 4 to 32, and the caption inset of 44 below leaves
    // a gap of 12.
    box->SetAnchors({0, 0.5f}, {0, 0.5f});
    box->SetPivot({0, 0.5f});
    box->SetSizeDelta({28, 28});
    box->SetAnchoredPosition({4, 0});
    auto boxImage = box->GameObject().AddComponent<Image>();
    boxImage->SetColor(UiTheme::SurfaceRaised());
    boxImage->SetCornerRadius(8);
    boxImage->SetOutline(1.5f, UiTheme::Outline());
    toggle->SetTargetGraphic(boxImage);

    auto mark = Child("Checkmark", box->GameObject());
    mark->Stretch();
    mark->SetOffsetMin({5, 5});
    mark->SetOffsetMax({-5, -5});
    auto markImage = mark->GameObject().AddComponent<Image>();
    markImage->SetColor(UiTheme::Accent());
    markImage->SetCornerRadius(5);
    markImage->SetRaycastTarget(false);
    toggle->SetCheckmark(markImage);

    auto text = Stretched("Label", root->GameObject(), {44, 0}, {0, 0});
    AddLabel(text->GameObject(), caption, UiTheme::FontSize(), 400, UiTheme::Text(), TextAlignment::Left)
        ->SetWordWrapping(false);
    return toggle;
}

Ref<Slider> UiFactory::CreateSlider(const std::string& name, GameObject& parent, glm::vec2 size) {
    auto root = CreateRect(name, parent, size);
    auto hit = root->GameObject().AddComponent<Image>();
    hit->SetColor(Color::Clear());
    auto slider = root->GameObject().AddComponent<Slider>();
    // Track, fill area and slide area are all narrower than the control by one knob width, half at
    // each end, so the knob's centre can reach both ends of the track without the knob sticking
    // out. At the default width of 240 they run from 14 to 226.
    const float knob = 28;

    auto track = Child("Background", root->GameObject());
    track->SetAnchors({0, 0.5f}, {1, 0.5f});
    track->SetSizeDelta({-knob, 6});
    auto trackImage = track->GameObject().AddComponent<Image>();
    trackImage->SetColor(UiTheme::SurfaceRaised());
    trackImage->SetCornerRadius(3);
    trackImage->SetRaycastTarget(false);

    auto fillArea = Child("Fill Area", root->GameObject());
    fillArea->SetAnchors({0, 0.5f}, {1, 0.5f});
    fillArea->SetSizeDelta({-knob, 6});
    auto fill = Child("Fill", fillArea->GameObject());
    auto fillImage = fill->GameObject().AddComponent<Image>();
    fillImage->SetColor(UiTheme::Accent());
    fillImage->SetCornerRadius(3);
    fillImage->SetRaycastTarget(false);

    auto slideArea = Child("Handle Slide Area", root->GameObject());
    slideArea->Stretch();
    slideArea->SetOffsetMin({knob / 2, 0});
    slideArea->SetOffsetMax({-knob / 2, 0});
    auto handle = Child("Handle", slideArea->GameObject());
    handle->SetSizeDelta({knob, 0});
    // The anchors span the full height, so the height delta is a difference: the last size call
    // below gives 28 - 48 = -20 for the default row, a knob 28 high. It is computed from the
    // height at creation, so a row made 12 taller later makes the knob 12 taller too.
    handle->SetAnchors({0, 0}, {0, 1});
    auto handleImage = handle->GameObject().AddComponent<Image>();
    handleImage->SetColor(UiTheme::Text());
    handleImage->SetCornerRadius(knob / 2);
    handleImage->SetRaycastTarget(false);
    // The knob is a circle inside the full-height handle column.
    handle->SetSizeDelta({knob, -(size.y - knob)});

    slider->SetTargetGraphic(handleImage);
    slider->SetFillRect(fill);
    slider->SetHandleRect(handle);
    return slider;
}

Ref<InputField> UiFactory::CreateInputField(const std::string& name, GameObject& parent,
                                            const std::string& placeholder, glm::vec2 size, LineType lineType) {
    auto background = CreatePanel(name, parent, size, UiTheme::Surface(), UiTheme::CornerRadius());
    background->SetOutline(1, UiTheme::Outline());
    auto field = background->GameObject().AddComponent<InputField>();
    field->SetTargetGraphic(background);
    field->SetLineType(lineType);

    // The mask sits on a separate child so that long text is cut off at the padding rather than at
    // the border. The default 280 by 48 field leaves 252 by 28.
    auto area = Stretched("Text Area", background->GameObject(), {14, 10}, {14, 10});
    area->GameObject().AddComponent<RectMask>();
    TextAlignment alignment = lineType == LineType::SingleLine ? TextAlignment::Left : TextAlignment::TopLeft;
    auto hint = Stretched("Placeholder", area->GameObject());
    auto hintLabel = AddLabel(hint->GameObject(), placeholder, UiTheme::FontSize(), 400, UiTheme::TextMuted(), alignment);
    auto text = Stretched("Text", area->GameObject());
    auto textLabel = AddLabel(text->GameObject(), "", UiTheme::FontSize(), 400, UiTheme::Text(), alignment);
    // Single-line text runs on past the area and is clipped there, while the other line types
    // break within its width. The hint follows the same setting, so both labels lay out alike.
    textLabel->SetWordWrapping(lineType != LineType::SingleLine);
    hintLabel->SetWordWrapping(lineType != LineType::SingleLine);
    field->SetTextViewport(area);
    field->SetPlaceholder(hintLabel);
    field->SetTextComponent(textLabel);
    return field;
}

Ref<Dropdown> UiFactory::CreateDropdown(const std::string& name, GameObject& parent,
                                        const std::vector<std::string>& options, glm::vec2 size) {
    auto background = CreatePanel(name, parent, size, UiTheme::SurfaceRaised(), UiTheme::CornerRadius());
    auto dropdown = background->GameObject().AddComponent<Dropdown>();
    dropdown->SetTargetGraphic(background);
    // The right inset of 40 reserves room for the arrow. In a 220 wide control the caption spans
    // 16 to 180 and the arrow 192 to 202, which leaves 12 units between them.
    auto caption = Stretched("Label", background->GameObject(), {16, 0}, {40, 0});
    auto captionLabel = AddLabel(caption->GameObject(), "", UiTheme::FontSize(), 500, UiTheme::Text(), TextAlignment::Left);
    captionLabel->SetWordWrapping(false);
    auto arrow = Child("Arrow", background->GameObject());
    arrow->SetAnchors({1, 0.5f}, {1, 0.5f});
    arrow->SetPivot({1, 0.5f});
    arrow->SetSizeDelta({10, 10});
    arrow->SetAnchoredPosition({-18, 0});
    auto arrowImage = arrow->GameObject().AddComponent<Image>();
    arrowImage->SetColor(UiTheme::TextMuted());
    arrowImage->SetCornerRadius(5);
    arrowImage->SetRaycastTarget(false);
    dropdown->SetCaptionText(captionLabel);
    dropdown->AddOptions(options);
    return dropdown;
}

// Items belong under Content, not directly under the returned object, since the mask and the
// column layout take effect there.
Ref<ScrollRect> UiFactory::CreateScrollView(const std::string& name, GameObject& parent, glm::vec2 size) {
    auto background = CreatePanel(name, parent, size, UiTheme::Surface(), UiTheme::CornerRadius());
    auto scroll = background->GameObject().AddComponent<ScrollRect>();
    auto viewport = Stretched("Viewport", background->GameObject(), {4, 4}, {4, 4});
    viewport->GameObject().AddComponent<RectMask>();
    viewport->GameObject().AddComponent<Image>()->SetColor(Color::Clear());
    auto content = Child("Content", viewport->GameObject());
    // Anchored and pivoted at the top, the content grows downwards as items are added. A zero
    // width delta makes it as wide as the viewport; its height comes from the fitter.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 0});
    auto column = content->GameObject().AddComponent<VerticalLayoutGroup>();
    // The column sets both sizes of its children but expands only their widths. Three items with a
    // preferred height of 48 give 8 + 48 + 8 + 48 + 8 + 48 + 8 = 176, which the fitter makes the
    // content's height.
    column->SetControlChildSize(true, true);
    column->SetChildForceExpand(true, false);
    column->SetSpacing(8);
    column->SetPadding({8, 8, 8, 8});
    content->GameObject().AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    return scroll;
}

Ref<RawImage> UiFactory::CreateRawImage(const std::string& name, GameObject& parent, glm::vec2 size) {
    auto rect = CreateRect(name, parent, size);
    return rect->GameObject().AddComponent<RawImage>();
}

}  // namespace engine
