// The generator screen's history browser and details popup: built by their own builders into
// the screen root, below the title bar, and wired to the screen's dialog box, the generator and
// the history toggle. The browser's style filter is a picker of the screen's look with the
// "All Styles" row.

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "sdk/ui/history_panel_builder.hpp"
#include "sdk/ui/panel_placement.hpp"
#include "sdk/ui/preview_popup_builder.hpp"
#include "sdk/ui/remix_panel.hpp"
#include "sdk/ui/detail/screen_panels.hpp"
#include "sdk/ui/generator_screen_layout.hpp"

namespace vellacor::screen_panels {
namespace {

// The picker's list object stays the same while the catalogue's entries do, so that the
// picker keeps its rows when the generator returns to Ready.
class FilterStyles {
public:
    StyleList For(const std::vector<SkyboxStylePtr>& styles) {
        if (!list_ || *list_ != styles) list_ = std::make_shared<const std::vector<SkyboxStylePtr>>(styles);
        return list_;
    }

private:
    StyleList list_;
};

}  // namespace

void BuildHistoryAndPreview(engine::GameObject& root, Layout& ui) {
    auto panel = HistoryPanelBuilder::Build(root, {ui._generator, nullptr, nullptr});
    placement::Anchor(placement::RectOf(panel), {0, 0}, {1, 1}, {0, 0}, {0, -GeneratorScreenLayout::TitleBarHeight});
    ui._historyPanel = engine::RefTo(panel->GameObject());

    auto picker = BuildStylePickerPanel(panel->GameObject(), true);
    picker->GameObject().SetActive(false);
    auto toolbar = panel->_searchToolbar;
    picker->OnStylePicked.Subscribe([toolbar](SkyboxStylePtr style) {
        if (toolbar) toolbar->OnStylePicked(style);
    });
    if (auto* found = panel->Transform().Find("SearchToolbar/MoreFilters/StylePickerButton")) {
        if (auto button = found->GameObject().GetComponent<engine::Button>()) {
            button->OnClick().Subscribe([picker] {
                if (picker) picker->GameObject().SetActive(true);
            });
        }
    }
    panel->_setFilterStyles = [picker, cache = std::make_shared<FilterStyles>()](const std::vector<SkyboxStylePtr>& styles) {
        if (picker) picker->SetStyles(cache->For(styles));
    };

    auto popup = PreviewPopupBuilder::Build(root, {ui._generator, {}});
    panel->_previewPopup = popup;
    ui._previewPopup = engine::RefTo(popup->GameObject());
}

void WireModePanels(const Layout& ui, const engine::Ref<RuntimeGuiManager>& manager) {
    auto panel = ui._historyPanel ? ui._historyPanel->GetComponent<HistoryPanel>() : nullptr;
    auto popup = ui._previewPopup ? ui._previewPopup->GetComponent<SkyboxPreviewPopup>() : nullptr;
    if (panel) panel->_dialogPopup = ui._dialogPopup;
    // The screen component holds these panels: they reach back without holding it, or the two
    // would keep each other alive.
    if (popup) {
        popup->_toggleHistoryPanel = [weak = std::weak_ptr<RuntimeGuiManager>(manager.Shared())] {
            if (auto screen = weak.lock(); screen && !screen->IsDestroyed()) screen->ToggleHistoryPanel();
        };
    }
    if (auto remix = ui._remixImagePanel ? ui._remixImagePanel->GetComponent<RemixPanel>() : nullptr) {
        remix->SetRuntimeGuiManager(manager);
    }
}

}  // namespace vellacor::screen_panels
