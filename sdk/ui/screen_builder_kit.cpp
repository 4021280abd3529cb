/*
 * Builds the pieces of a screen from code, in two layers. The lower helpers create a child
 * rectangle or add one configured component to an object, and the upper ones combine them into
 * labels, buttons, toggles and badges. A finished control is a block of fixed height whose layout
 * element tells the surrounding row or column how much room it wants, with its caption stretched
 * inside. No state is kept between calls: the new objects hang under the given parent, and the
 * caller gets a reference for further wiring.
 */
#include "sdk/ui/detail/screen_builder_kit.hpp"

#include "engine/ui/ui_font.hpp"
#include "sdk/ui/disabled_color.hpp"

namespace vellacor::screen_kit {

using engine::UiTheme;

// Stretches the child over its parent, with insets that count inwards on all four sides. The upper
// right offset is measured outwards, hence the minus signs: insets of 12, 0, 12, 0 give offsets
// (12, 0) and (-12, 0), leaving 12 free at the left and right.
Ref<engine::RectTransform> Fill(const std::string& name, engine::GameObject& parent, float left, float bottom,
                                float right, float top) {
    auto object = engine::GameObject::Create(name, &parent);
    auto rect = object->AddComponent<engine::RectTransform>();
    rect->Stretch();
    rect->SetOffsetMin({left, bottom});
    rect->SetOffsetMax({-right, -top});
    return rect;
}

Ref<engine::RectTransform> Block(const std::string& name, engine::GameObject& parent, float height) {
    auto object = engine::GameObject::Create(name, &parent);
    auto rect = object->AddComponent<engine::RectTransform>();
    // The width of 100 is only a starting value, for a layout group or the caller to replace; the
    // height is the one that counts.
    rect->SetSizeDelta({100, height});
    return rect;
}

Ref<engine::VerticalLayoutGroup> Column(engine::GameObject& object, float spacing, engine::Padding padding,
                                        bool controlHeight) {
    auto column = object.AddComponent<engine::VerticalLayoutGroup>();
    column->SetSpacing(spacing);
    column->SetPadding(padding);
    // Children always get the column's width. Their heights are set by the column only with
    // controlHeight, and they aren't stretched to fill spare room.
    column->SetControlChildSize(true, controlHeight);
    column->SetChildForceExpand(true, false);
    return column;
}

Ref<engine::HorizontalLayoutGroup> Row(engine::GameObject& object, float spacing, engine::Padding padding) {
    auto row = object.AddComponent<engine::HorizontalLayoutGroup>();
    row->SetSpacing(spacing);
    row->SetPadding(padding);
    row->SetControlChildSize(true, true);
    // Children keep their own heights (centred): a row that forced them to fill would itself
    // report a flexible height and swallow the spare room of the column above it.
    row->SetChildForceExpand(false, false);
    row->SetChildAlignment(engine::TextAlignment::Left);
    return row;
}

engine::LayoutElement& Size(engine::GameObject& object, float width, float height, float flexibleWidth) {
    // Reuses an element that is already there, so a second call changes the sizes instead of
    // adding a rival component. Callers pass -1 for a measure they don't want to prescribe.
    auto element = object.GetComponent<engine::LayoutElement>();
    if (!element) element = object.AddComponent<engine::LayoutElement>();
    element->SetPreferredWidth(width);
    // The minimum equals the preferred size, so a crowded layout doesn't squeeze the control below
    // it.
    element->SetMinWidth(width);
    element->SetPreferredHeight(height);
    element->SetMinHeight(height);
    element->SetFlexibleWidth(flexibleWidth);
    return *element;
}

// Adds a new image on each call, unlike Size, so it is meant to be used once per object.
Ref<engine::Image> Paint(engine::GameObject& object, const engine::Color& color, float radius) {
    auto image = object.AddComponent<engine::Image>();
    image->SetColor(color);
    image->SetCornerRadius(radius);
    return image;
}

Ref<engine::Label> Caption(engine::GameObject& object, const std::string& text, float size, int weight,
                           const engine::Color& color, engine::TextAlignment alignment) {
    auto label = object.AddComponent<engine::Label>();
    label->SetText(text);
    label->SetFontSize(size);
    label->SetFontWeight(weight);
    label->SetColor(color);
    label->SetAlignment(alignment);
    // Captions stay on one line, and they let the pointer through so that a press on the text
    // reaches the control behind it.
    label->SetWordWrapping(false);
    label->SetRaycastTarget(false);
    return label;
}

Ref<engine::Label> Text(const std::string& name, engine::GameObject& parent, const std::string& text, float size,
                        int weight, const engine::Color& color, engine::TextAlignment alignment) {
    // The height follows from the font, with 4 to spare: a line height of 20 gives a block of 24.
    // The width is left open with -1.
    float height = engine::UiFont::LineHeight(size) + 4;
    auto rect = Block(name, parent, height);
    Size(rect->GameObject(), -1, height);
    return Caption(rect->GameObject(), text, size, weight, color, alignment);
}

Ref<engine::Button> PillButton(const std::string& name, engine::GameObject& parent, const std::string& caption,
                               float width, float height, const engine::Color& fill, const engine::Color& text,
                               int weight) {
    auto rect = Block(name, parent, height);
    rect->SetSizeDelta({width > 0 ? width : 100, height});
    // A positive width is fixed. Zero or less means "share the row": the flexible width becomes 1,
    // and the 100 set above is just a start.
    Size(rect->GameObject(), width, height, width > 0 ? -1 : 1);
    // Half the height as corner radius makes the ends full half circles: a button 44 high gets 22.
    auto image = Paint(rect->GameObject(), fill, height / 2);
    auto button = rect->GameObject().AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    auto label = Caption(Fill("Text", rect->GameObject(), 12, 0, 12, 0)->GameObject(), caption, 16, weight, text);
    label->GameObject().AddComponent<DisabledColor>();
    return button;
}

Ref<engine::Button> FlatButton(const std::string& name, engine::GameObject& parent, const std::string& caption,
                               float width, float height, const engine::Color& text, float fontSize) {
    auto rect = Block(name, parent, height);
    rect->SetSizeDelta({width > 0 ? width : 100, height});
    Size(rect->GameObject(), width, height, width > 0 ? -1 : 1);
    // The image is fully transparent but still needed: it is the button's target graphic and gives
    // it an area to press.
    auto image = Paint(rect->GameObject(), engine::Color(1, 1, 1, 0), 10);
    auto button = rect->GameObject().AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    // A flat button shows its state in the caption, not in an invisible background.
    engine::ColorBlock tints;
    tints.highlighted = {1, 1, 1, 1};
    button->SetColors(tints);
    auto label = Caption(Fill("Text", rect->GameObject())->GameObject(), caption, fontSize, 600, text);
    // Has its own disabled colour for the caption, the one part of this button that can be seen.
    label->GameObject().AddComponent<DisabledColor>()->SetColor({0.45f, 0.47f, 0.52f, 1});
    return button;
}

Ref<MultiToggle> Switch(const std::string& name, engine::GameObject& parent, const std::string& caption, float width) {
    auto rect = Block(name, parent, kSmallTouch);
    Size(rect->GameObject(), width, kSmallTouch, width > 0 ? -1 : 1);
    // A clear image spans the whole row, so a press on the caption works the switch as well as one
    // on the track. The visible parts take no raycasts.
    auto hit = Paint(rect->GameObject(), engine::Color::Clear());
    auto toggle = rect->GameObject().AddComponent<MultiToggle>();
    toggle->SetTargetGraphic(hit);

    // The right inset of 56 keeps the text off the track: 46 for its width and 10 for the gap.
    auto label = Caption(Fill("Label", rect->GameObject(), 0, 0, 56, 0)->GameObject(), caption, 15, 500,
                         UiTheme::Text(), engine::TextAlignment::Left);
    label->GameObject().AddComponent<DisabledColor>();

    // Makes one complete picture of the switch, track and knob, for one state. Both are built at
    // the same place and the toggle shows the one that fits, so no knob has to be moved.
    auto makeTrack = [&](const std::string& trackName, const engine::Color& color, bool knobRight) {
        auto track = engine::GameObject::Create(trackName, &rect->GameObject());
        auto t = track->AddComponent<engine::RectTransform>();
        // Anchor and pivot at the middle of the right edge keep the track there whatever the row's
        // width.
        t->SetAnchors({1, 0.5f}, {1, 0.5f});
        t->SetPivot({1, 0.5f});
        t->SetSizeDelta({46, 26});
        Paint(*track, color, 13)->SetRaycastTarget(false);
        track->AddComponent<DisabledColor>();
        auto knob = engine::GameObject::Create("Knob", track.Get());
        auto k = knob->AddComponent<engine::RectTransform>();
        k->SetAnchors({knobRight ? 1.0f : 0.0f, 0.5f}, {knobRight ? 1.0f : 0.0f, 0.5f});
        k->SetPivot({knobRight ? 1.0f : 0.0f, 0.5f});
        // A knob of 20 in a track of 26 leaves 3 above and below, and the same 3 is kept at the
        // side. It covers 23 to 43 of the 46 when on, and 3 to 23 when off.
        k->SetAnchoredPosition({knobRight ? -3.0f : 3.0f, 0});
        k->SetSizeDelta({20, 20});
        Paint(*knob, UiTheme::Text(), 10)->SetRaycastTarget(false);
        return track;
    };
    toggle->OnObjects.push_back(makeTrack("On", UiTheme::Accent(), true));
    toggle->OffObjects.push_back(makeTrack("Off", UiTheme::Outline(), false));
    return toggle;
}

Ref<MultiToggle> Chip(const std::string& name, engine::GameObject& parent, const std::string& caption) {
    auto rect = Block(name, parent, kSmallTouch);
    Size(rect->GameObject(), -1, kSmallTouch, 1);
    auto hit = Paint(rect->GameObject(), engine::Color::Clear());
    auto toggle = rect->GameObject().AddComponent<MultiToggle>();
    toggle->SetTargetGraphic(hit);
    // A press can light the chip but not put it out, which suits a choice of one among several;
    // turning the others off is left to the code that uses them.
    toggle->SetCanOnlyTurnOn(true);
    // Both backgrounds stop 4 short of the top and bottom, so the chip looks 8 lower than the area
    // that takes the press.
    auto on = Fill("On", rect->GameObject(), 0, 4, 0, 4);
    Paint(on->GameObject(), UiTheme::Accent(), 18)->SetRaycastTarget(false);
    auto off = Fill("Off", rect->GameObject(), 0, 4, 0, 4);
    auto offImage = Paint(off->GameObject(), UiTheme::SurfaceRaised(), 18);
    offImage->SetOutline(1, UiTheme::Outline());
    offImage->SetRaycastTarget(false);
    // Created after the two backgrounds, so that the text lies over whichever is shown, and shared
    // by both states.
    Caption(Fill("Text", rect->GameObject())->GameObject(), caption, 14, 600, UiTheme::Text());
    toggle->OnObjects.push_back(engine::RefTo(on->GameObject()));
    toggle->OffObjects.push_back(engine::RefTo(off->GameObject()));
    return toggle;
}

Ref<engine::RectTransform> Badge(const std::string& name, engine::GameObject& parent, const std::string& text,
                                 const engine::Color& color) {
    const float size = 11;
    // Measured with the same weight and size the caption uses below, or the text would not fit its
    // box. The extra 14 is padding: a text 30 wide gives a badge of 44.
    float width = engine::UiFont::MeasureWidth(engine::UiFont::Face(700), text, size) + 14;
    auto rect = Block(name, parent, 20);
    rect->SetSizeDelta({width, 20});
    Size(rect->GameObject(), width, 20);
    Paint(rect->GameObject(), color, 6)->SetRaycastTarget(false);
    Caption(Fill("Text", rect->GameObject())->GameObject(), text, size, 700, engine::UiTheme::Background());
    return rect;
}

}  // namespace vellacor::screen_kit
