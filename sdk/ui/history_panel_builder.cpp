/*
 * Assembles the history browser from UiFactory parts in two stages: Build makes the panel, toolbar
 * and scroll view once, while BuildRow is handed over as a template that the panel instantiates
 * for each record it shows. Both fill the public fields of the behaviours they add, which is how
 * HistoryPanel, SearchToolbar and HistoryItemBehaviour find their controls. Positions are fixed
 * numbers that depend on each other, so a changed size usually means changing its neighbours. The
 * root is made inactive before its component is added, and the wiring relies on that order.
 */
#include "sdk/ui/history_panel_builder.hpp"

#include "sdk/ui/world_export_panel.hpp"

#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/layout_element.hpp"
#include "engine/ui/rect_mask.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"
#include "sdk/ui/panel_placement.hpp"
#include "sdk/ui/skybox_preview_popup.hpp"

namespace vellacor {
namespace {

using engine::Color;
using engine::UiFactory;
using engine::UiTheme;
using placement::Anchor;
using placement::Pin;
using placement::RectOf;

// A small rounded tag with a word in it.
engine::Ref<engine::GameObject> Badge(const std::string& name, engine::GameObject& parent, const std::string& text,
                                      const Color& color, glm::vec2 size) {
    auto panel = UiFactory::CreatePanel(name, parent, size, color, 6);
    // A badge only informs; without this it would catch clicks meant for the row's button below
    // it.
    panel->SetRaycastTarget(false);
    auto label = UiFactory::CreateLabel("Text", panel->GameObject(), text, size, 11);
    label->SetFontWeight(700);
    label->SetAlignment(engine::TextAlignment::Center);
    label->SetWordWrapping(false);
    Anchor(RectOf(label), {0, 0}, {1, 1});
    return engine::RefTo(panel->GameObject());
}

// Fills the root of one row. Siblings made later lie above earlier ones, so the order of creation
// decides both what is drawn on top and what receives a click.
void BuildRow(engine::GameObject& root) {
    auto rootRect = root.AddComponent<engine::RectTransform>();
    rootRect->SetSizeDelta({320, HistoryPanelBuilder::RowHeight});
    auto background = root.AddComponent<engine::Image>();
    background->SetColor(UiTheme::SurfaceRaised());
    background->SetCornerRadius(UiTheme::CornerRadius());
    auto element = root.AddComponent<engine::LayoutElement>();
    element->SetPreferredHeight(HistoryPanelBuilder::RowHeight);
    // Minimum and preferred height are equal, so the list's layout has no room to squeeze a row
    // when many are present.
    element->SetMinHeight(HistoryPanelBuilder::RowHeight);
    auto row = root.AddComponent<HistoryItemBehaviour>();

    // The button lies under the other controls, so their clicks reach them first.
    auto hit = UiFactory::CreatePanel("Button", root, {0, 0}, Color::Clear());
    Anchor(RectOf(hit), {0, 0}, {1, 1});
    row->_button = hit->GameObject().AddComponent<engine::Button>();
    // The clickable panel is transparent, so the button's visual feedback goes to the visible
    // background instead.
    row->_button->SetTargetGraphic(background);

    // Left: the thumbnail with the completion time under it. Right of it: the text, clipped to
    // the row, with the like switch beside it and the badges and options along the bottom.
    auto frame = UiFactory::CreatePanel("ThumbnailFrame", root, {112, 56}, UiTheme::Surface(), 8);
    frame->SetRaycastTarget(false);
    // With the time label below, this uses up the row's height of 88: the thumbnail covers 8 to 64
    // from the top, and the label, 16 high and 6 above the bottom, covers 66 to 82.
    Pin(RectOf(frame), {0, 1}, {112, 56}, {8, -8});
    row->_thumbnailImage = UiFactory::CreateRawImage("ThumbnailImage", frame->GameObject(), {112, 56});
    row->_thumbnailImage->SetRaycastTarget(false);
    Anchor(RectOf(row->_thumbnailImage), {0, 0}, {1, 1});
    row->_timestampText = UiFactory::CreateLabel("TimestampText", root, "", {112, 16}, 11);
    row->_timestampText->SetColor(UiTheme::TextMuted());
    row->_timestampText->SetWordWrapping(false);
    Pin(RectOf(row->_timestampText), {0, 0}, {116, 16}, {8, 6});

    auto textArea = UiFactory::CreateRect("Text", root, {100, 40});
    // The left inset of 130 clears the thumbnail, which ends at 8 + 112 = 120; the right inset of
    // 50 clears the like switch, which reaches 4 + 44 = 48 inwards. Insets of 36 below and 8 above
    // leave 88 - 44 = 44 units for the text.
    Anchor(*textArea, {0, 0}, {1, 1}, {130, 36}, {-50, -8});
    textArea->GameObject().AddComponent<engine::RectMask>();
    row->_descriptionText = UiFactory::CreateLabel("DescriptionText", textArea->GameObject(), "", {100, 40}, UiTheme::SmallFontSize());
    Anchor(RectOf(row->_descriptionText), {0, 0}, {1, 1});

    row->_modelBadge = Badge("ModelBadge", root, "M3", UiTheme::AccentMuted(), {30, 18});
    // The bottom line is packed from the right edge inwards: options cover 8 to 44, the API badge
    // 50 to 84, and this badge 88 to 118. Widening one of them means moving those to its left.
    Pin(*row->_modelBadge->GetComponent<engine::RectTransform>(), {1, 0}, {30, 18}, {-88, 9});
    row->_apiBadge = Badge("ApiBadge", root, "API", UiTheme::Outline(), {34, 18});
    Pin(*row->_apiBadge->GetComponent<engine::RectTransform>(), {1, 0}, {34, 18}, {-50, 9});

    row->_likeToggle = UiFactory::CreateToggle("LikeToggle", root, "", {44, 44});
    Pin(RectOf(row->_likeToggle), {1, 1}, {44, 44}, {-4, -2});

    // The options menu: a toggle that shows a small menu beside it while on.
    auto options = UiFactory::CreatePanel("OptionsToggle", root, {36, 28}, UiTheme::Surface(), 8);
    Pin(RectOf(options), {1, 0}, {36, 28}, {-8, 4});
    auto dots = UiFactory::CreateLabel("Text", options->GameObject(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2", {36, 28}, 12);
    dots->SetAlignment(engine::TextAlignment::Center);
    dots->SetWordWrapping(false);
    Anchor(RectOf(dots), {0, 0}, {1, 1});
    row->_optionsToggle = options->GameObject().AddComponent<MultiToggle>();
    row->_optionsToggle->SetTargetGraphic(options);

    // Delete and "Export world (.glb)"; Download as well in the editor.
    const float menuHeight = engine::Application::IsEditor() ? 124 : 84;
    // The height fits the entries exactly: two buttons give 2 * 36 + 4 spacing + 8 padding = 84,
    // and the third adds 36 + 4 for 124. A new entry needs another 40. Being made last, the menu
    // lies above the rest of the row.
    auto menu = UiFactory::CreatePanel("OptionsMenu", root, {180, menuHeight}, UiTheme::Surface(), 10);
    menu->SetOutline(1, UiTheme::Outline());
    // Ends 50 from the right edge, which leaves the options toggle uncovered so that it can still
    // be clicked.
    Pin(RectOf(menu), {1, 0}, {180, menuHeight}, {-50, 2});
    auto menuColumn = menu->GameObject().AddComponent<engine::VerticalLayoutGroup>();
    menuColumn->SetPadding({4, 4, 4, 4});
    menuColumn->SetSpacing(4);
    menuColumn->SetChildForceExpand(true, true);
    row->_removeButton = UiFactory::CreateButton("RemoveButton", menu->GameObject(), "Delete", {172, 36});
    if (auto caption = row->_removeButton->GameObject().GetComponentInChildren<engine::Label>(true))
        caption->SetColor(UiTheme::Danger());
    row->_exportButton = UiFactory::CreateButton("ExportWorldButton", menu->GameObject(), std::string(WorldExportPanel::ExportCaption), {172, 36});
    row->_downloadButton = UiFactory::CreateButton("DownloadButton", menu->GameObject(), "Download", {172, 36});
    // Saving files where the user cannot reach them makes sense only in the editor.
    row->_downloadButton->GameObject().SetActive(engine::Application::IsEditor());
    row->_optionsToggle->OnObjects.push_back(engine::RefTo(menu->GameObject()));
    // Starts hidden to match the toggle, which starts off; from then on the toggle switches it
    // through OnObjects.
    menu->GameObject().SetActive(false);
}

}  // namespace

engine::ObjectTemplate HistoryPanelBuilder::RowTemplate() { return engine::ObjectTemplate("HistoryItem", BuildRow); }

engine::Ref<HistoryPanel> HistoryPanelBuilder::Build(engine::GameObject& parent, const HistoryPanelPartners& partners) {
    engine::BuildScope scope;
    auto background = UiFactory::CreatePanel("HistoryPanel", parent, {0, 0}, UiTheme::Background());
    Anchor(RectOf(background), {0, 0}, {1, 1});
    auto& root = background->GameObject();
    // Must come before the component is added: HistoryPanel's OnEnable subscribes to the scroll
    // view, toolbar and generator and starts the first request, so it may run only after those
    // fields are set below.
    root.SetActive(false);
    auto panel = root.AddComponent<HistoryPanel>();
    panel->_generator = partners.generator;
    // The popup and the dialog may be empty here and be assigned after Build, since the panel
    // looks at those fields only when a row is clicked or deleted.
    panel->_previewPopup = partners.previewPopup;
    panel->_dialogPopup = partners.dialog;
    panel->_historyItemPrefab = RowTemplate();

    // Toolbar: the search field on its own line, the four filters two by two below it, so that
    // they keep readable widths on a phone.
    constexpr float kPad = 12, kLine = 44, kGap = 8;
    // Three lines and the two gaps between them: 3 * 44 + 2 * 8 = 148. The scroll view's top edge
    // is derived from this as well.
    constexpr float kToolbarHeight = 3 * kLine + 2 * kGap;
    auto toolbarRect = UiFactory::CreateRect("SearchToolbar", root, {0, 0});
    Anchor(*toolbarRect, {0, 1}, {1, 1}, {kPad, -(kPad + kToolbarHeight)}, {-kPad, -kPad});
    auto toolbar = toolbarRect->GameObject().AddComponent<SearchToolbar>();
    panel->_searchToolbar = toolbar;

    toolbar->_searchInputField = UiFactory::CreateInputField("SearchInputField", toolbarRect->GameObject(), "Search your worlds");
    Anchor(RectOf(toolbar->_searchInputField), {0, 1}, {1, 1}, {0, -kLine}, {0, 0});

    // Makes one full-width line of the toolbar; index 0 is the place taken by the search field.
    // Index 1 runs from -52 to -96 and index 2 from -104 to -148, which is exactly the toolbar's
    // lower edge, so a further line needs a larger kToolbarHeight.
    auto filterLine = [&](const std::string& name, int index) {
        auto line = UiFactory::CreateRect(name, toolbarRect->GameObject(), {0, kLine});
        float top = -(kLine + kGap) * float(index);
        Anchor(*line, {0, 1}, {1, 1}, {0, top - kLine}, {0, top});
        auto group = line->GameObject().AddComponent<engine::HorizontalLayoutGroup>();
        group->SetSpacing(kGap);
        // Both controls of a line are stretched to share its width, so the 80 given to them below
        // is only a starting size.
        group->SetChildForceExpand(true, true);
        return line;
    };
    auto filters = filterLine("Filters", 1);
    auto filters2 = filterLine("MoreFilters", 2);
    toolbar->_onlyLikesToggle = UiFactory::CreateToggle("OnlyLikesToggle", filters->GameObject(), "Liked only", {80, kLine});
    toolbar->_generatedByDropdown = UiFactory::CreateDropdown("GeneratedByDropdown", filters->GameObject(), {"All", "Web UI"}, {80, kLine});
    auto styleButton = UiFactory::CreateButton("StylePickerButton", filters2->GameObject(), std::string(SearchToolbar::AllStylesText), {80, kLine});
    toolbar->_stylePickerButtonText = styleButton->GameObject().GetComponentInChildren<engine::Label>(true);
    // The caption is the button's own child label, found by search, so it is styled only if there
    // is one.
    if (toolbar->_stylePickerButtonText) {
        toolbar->_stylePickerButtonText->GameObject().SetName("StylePickerButtonText");
        toolbar->_stylePickerButtonText->SetFontSize(UiTheme::FontSize());
        toolbar->_stylePickerButtonText->SetFontWeight(400);
    }
    toolbar->_sortDropdown = UiFactory::CreateDropdown("SortDropdown", filters2->GameObject(), {"Newest First", "Oldest First"}, {80, kLine});

    auto scroll = UiFactory::CreateScrollView("ScrollRect", root, {0, 0});
    // The top inset is 2 * 12 + 148 = 172, while the toolbar ends at 12 + 148 = 160, which leaves
    // one padding of 12 between them.
    Anchor(RectOf(scroll), {0, 0}, {1, 1}, {kPad, kPad}, {-kPad, -(2 * kPad + kToolbarHeight)});
    panel->_scrollRect = scroll;
    // Rows go straight into the scroll view's content, the same object whose layout the panel
    // rebuilds before it checks whether the list's end is in view.
    panel->_historyItemsContainer = scroll->Content();
    scroll->Content()->GameObject().SetName("HistoryItemsContainer");
    return panel;
}

}  // namespace vellacor
