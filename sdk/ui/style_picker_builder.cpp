// The style picker popup: a backdrop that dismisses it, a card with the family page and the style
// page (each a scrolling list of StyleItem rows, the style page led by the back button), and the
// preview area with the style's picture and description.

#include "engine/core/object_template.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/ui_factory.hpp"
#include "sdk/ui/aspect_layout_element.hpp"
#include "sdk/ui/hoverable.hpp"
#include "sdk/ui/detail/screen_builder_kit.hpp"
#include "sdk/ui/detail/screen_panels.hpp"
#include "sdk/ui/style_item.hpp"
#include "sdk/ui/style_picker_panel.hpp"

namespace vellacor::screen_panels {

using namespace screen_kit;
using engine::UiTheme;

namespace {

// Serves as both the rect height and the layout height of a row, which have to agree.
constexpr float kRowHeight = 52;
constexpr engine::Color kNew{0.42f, 0.85f, 0.55f, 1};
constexpr engine::Color kPremium{0.98f, 0.78f, 0.35f, 1};
constexpr engine::Color kExperimental{0.78f, 0.62f, 1.0f, 1};

// Builds one row for the template that StylePickerPanel::AddRow instantiates. AddRow needs a
// StyleItem on the root object and throws if there is none.
void BuildStyleRow(engine::GameObject& root) {
    auto rect = root.AddComponent<engine::RectTransform>();
    rect->SetSizeDelta({100, kRowHeight});
    Size(root, -1, kRowHeight);
    auto image = Paint(root, UiTheme::SurfaceRaised(), 12);
    auto button = root.AddComponent<engine::Button>();
    // The button tints the row's painted background; the label colour is left to StyleItem.
    button->SetTargetGraphic(image);
    auto hoverable = root.AddComponent<Hoverable>();
    auto row = Row(root, 8, {16, 12, 0, 0});
    row->SetChildAlignment(engine::TextAlignment::Left);
    // Without forced expansion the badges and marks keep their own widths instead of sharing out
    // the spare room of the row.
    row->SetChildForceExpand(false, false);

    StyleItem::Parts parts;
    // Creation order is the order from left to right: name, badges, selection mark, chevron.
    auto name = Block("NameText", root, 24);
    Size(name->GameObject(), -1, 24, 1);
    parts.nameText = Caption(name->GameObject(), "", 16, 500, UiTheme::Text(), engine::TextAlignment::Left);
    // Each row gets all four badges, since the template knows no style yet; StyleItem::SetStyle
    // later shows the ones that apply.
    parts.newSticker = engine::RefTo(Badge("NewSticker", root, "NEW", kNew)->GameObject());
    parts.premiumSticker = engine::RefTo(Badge("PremiumSticker", root, "PRO", kPremium)->GameObject());
    parts.experimentalSticker = engine::RefTo(Badge("ExperimentalSticker", root, "BETA", kExperimental)->GameObject());
    parts.model3Sticker = engine::RefTo(Badge("Model3Sticker", root, "M3", UiTheme::Accent())->GameObject());
    auto mark = Block("SelectedIndicator", root, 24);
    Size(mark->GameObject(), 20, 24);
    // Written as UTF-8 bytes, so the glyph does not depend on the encoding the source file is read
    // in.
    Caption(mark->GameObject(), "\xE2\x9C\x93", 17, 700, UiTheme::Accent());  // "✓"
    parts.selectedIndicator = engine::RefTo(mark->GameObject());
    auto chevron = Block("NextChevron", root, 24);
    Size(chevron->GameObject(), 16, 24);
    Caption(chevron->GameObject(), "\xE2\x80\xBA", 24, 500, UiTheme::TextMuted());  // "›"
    parts.nextChevron = engine::RefTo(chevron->GameObject());
    parts.button = button;
    parts.hoverable = hoverable;
    // Comes last because the parts are moved away: a reference filled in after this would not
    // reach the row.
    root.AddComponent<StyleItem>()->SetParts(std::move(parts));
}

// A scrolling list filling the rest of the card; returns the list's content.
engine::Ref<engine::ScrollRect> List(const std::string& name, engine::GameObject& card) {
    auto scroll = engine::UiFactory::CreateScrollView(name, card, {100, 300});
    // The scroll view's own background is made clear so that the card's surface shows through.
    if (auto background = scroll->GetComponent<engine::Image>()) background->SetColor(engine::Color::Clear());
    auto& element = Size(scroll->GameObject(), -1, 120);
    element.SetFlexibleHeight(1);
    if (auto column = scroll->Content()->GetComponent<engine::VerticalLayoutGroup>()) {
        // The card's column already keeps kMargin around its content, so padding here would indent
        // the rows twice.
        column->SetPadding({0, 0, 0, 0});
        column->SetSpacing(8);
    }
    return scroll;
}

}  // namespace

// Builds the whole popup, connects it to its StylePickerPanel through a Layout and leaves it
// hidden. The card and the preview area are returned to the caller; here they get a size but no
// position.
PickerParts BuildStylePicker(engine::GameObject& root, Layout& ui, bool showAllStylesOption) {
    auto panelRect = Fill("StylePickerPanel", root);
    auto& panelObject = panelRect->GameObject();
    auto panel = panelObject.AddComponent<StylePickerPanel>();

    // Created before the card, so it lies behind it and gets only the clicks beside the card and
    // the preview.
    auto dismiss = Fill("DismissButton", panelObject);
    auto scrim = Paint(dismiss->GameObject(), UiTheme::Scrim());
    auto dismissButton = dismiss->GameObject().AddComponent<engine::Button>();
    dismissButton->SetTargetGraphic(scrim);
    engine::ColorBlock flat;
    // The button colours multiply the scrim, so white in all four states keeps the backdrop from
    // changing under the pointer or a press.
    flat.normal = flat.highlighted = flat.pressed = flat.selected = {1, 1, 1, 1};
    dismissButton->SetColors(flat);

    auto card = Block("Card", panelObject, 400);
    Paint(card->GameObject(), UiTheme::Surface(), 22);
    Column(card->GameObject(), 10, {kMargin, kMargin, kMargin, kMargin});

    auto header = Block("Header", card->GameObject(), kSmallTouch);
    Row(header->GameObject(), 8);
    auto title = Block("Title", header->GameObject(), kSmallTouch);
    Size(title->GameObject(), -1, kSmallTouch, 1);
    Caption(title->GameObject(), "Choose a style", 20, 700, UiTheme::Text(), engine::TextAlignment::Left);
    auto close = FlatButton("CloseButton", header->GameObject(), "\xC3\x97", kSmallTouch, kSmallTouch,
                            UiTheme::TextMuted(), 24);  // "×"
    // The panel is the button's ancestor (a plain pointer keeps the tree free to go).
    close->OnClick().Subscribe([panel = &panelObject] { panel->SetActive(false); });

    auto families = List("StyleFamilyContainerRoot", card->GameObject());
    // Both pages share the card and are shown one at a time; the panel switches between their root
    // objects.
    auto styles = List("StyleContainerRoot", card->GameObject());
    // The first child of the scrolling content, so it leads the style rows and scrolls with them.
    // It has no StyleItem, which is why PickStyleFamily can clear the rows and keep it. Its text
    // is empty until a family's name is put there.
    auto back = FlatButton("BackButton", styles->Content()->GameObject(), "", -1, kSmallTouch, UiTheme::Accent(), 16);
    if (auto label = back->GameObject().GetComponentInChildren<engine::Label>(true)) {
        label->SetAlignment(engine::TextAlignment::Left);
    }
    // StylePickerPanel::Awake looks for this component to turn the back label white under the
    // pointer.
    back->GameObject().AddComponent<Hoverable>();
    auto backArrow = Block("Arrow", back->GameObject(), kSmallTouch);
    // Anchored to the left edge over the full height: with the size delta {20, 0} the arrow is 20
    // units wide and as tall as the button.
    backArrow->SetAnchors({0, 0}, {0, 1});
    backArrow->SetPivot({0, 0.5f});
    backArrow->SetSizeDelta({20, 0});
    Caption(backArrow->GameObject(), "\xE2\x86\x90", 18, 600, UiTheme::Accent(), engine::TextAlignment::Left);  // "←"
    if (auto text = back->GameObject().Transform().Find("Text")) {
        auto rect = text->GameObject().GetComponent<engine::RectTransform>();
        // The text starts at 26, which leaves 6 units after the 20 wide arrow.
        rect->SetOffsetMin({26, 0});
    }
    // The popup starts on the family page, as StylePickerPanel::ShowStyleFamilies also sets it.
    styles->GameObject().SetActive(false);

    // A child of the panel and not of the card, so it can be placed and hidden apart from the
    // lists.
    auto preview = Block("PreviewPanelRoot", panelObject, 300);
    Paint(preview->GameObject(), UiTheme::Surface(), 22);
    Column(preview->GameObject(), 10, {12, 12, 12, 14});
    auto imageRect = Block("PreviewImage", preview->GameObject(), 150);
    auto image = Paint(imageRect->GameObject(), engine::Color(1, 1, 1, 0.06f), 14);
    // The picture is only for looking at and should not take pointer events.
    image->SetRaycastTarget(false);
    auto aspect = imageRect->GameObject().AddComponent<AspectLayoutElement>();
    // The picture's height follows its width at one half: 276 wide gives 138 high.
    aspect->heightToWidth(0.5f);
    aspect->SetFlexibleWidth(1);
    aspect->SetLayoutPriority(3);
    auto text = Block("PreviewText", preview->GameObject(), 60);
    auto description = Caption(text->GameObject(), "", 14, 400, UiTheme::TextMuted(), engine::TextAlignment::TopLeft);
    description->SetWordWrapping(true);
    // Stays hidden until StylePickerPanel::ShowPreviewArea has something to show.
    preview->GameObject().SetActive(false);

    StylePickerPanel::Layout layout;
    layout.styleItemPrefab = engine::ObjectTemplate("StyleItem", BuildStyleRow);
    // Each page is handed over twice: the root is what gets shown or hidden, the content is the
    // parent of the rows.
    layout.styleFamilyContainerRoot = engine::RefTo(families->GameObject());
    layout.styleFamilyContainer = engine::RefTo(families->Content()->GameObject().Transform());
    layout.styleContainerRoot = engine::RefTo(styles->GameObject());
    layout.styleContainer = engine::RefTo(styles->Content()->GameObject().Transform());
    layout.backButton = back;
    layout.dismissButton = dismissButton;
    layout.previewPanelRoot = engine::RefTo(preview->GameObject());
    layout.previewImage = image;
    layout.previewText = description;
    layout.showAllStylesOption = showAllStylesOption;
    layout.showPreview = true;
    panel->SetLayout(std::move(layout));

    // Hidden only after the layout is in place. Opening the popup means activating this object,
    // which runs the panel's OnEnable.
    panelObject.SetActive(false);
    ui._stylePickerPanel = panel;
    return {card, preview};
}

}  // namespace vellacor::screen_panels
