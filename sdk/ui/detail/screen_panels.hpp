#pragma once
// Internal to the generator screen's builder: one function per panel, each building its objects
// under the screen root and filling its fields of the screen's layout.

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/rect_transform.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "sdk/ui/runtime_gui_manager.hpp"

namespace vellacor::screen_panels {

using Layout = RuntimeGuiManager::Layout;

// History, version selector and view button along the top.
engine::Ref<engine::RectTransform> BuildTitleBar(engine::GameObject& root, Layout& ui);
// The sheet (`BottomSection`): mode tabs and hint, remix image, the prompt panel, the generate
// button with its progress bar, the tip line and the mesh creator.
struct SheetParts {
    engine::Ref<engine::RectTransform> sheet;
    engine::Ref<engine::RectTransform> content;  // what scrolls inside the sheet
    engine::Ref<engine::Button> styleButton;     // opens the style picker
};
SheetParts BuildBottomSection(engine::GameObject& root, Layout& ui, const GeneratorScreenSettings& settings);

struct PickerParts {
    engine::Ref<engine::RectTransform> card;
    engine::Ref<engine::RectTransform> preview;
};
// The style picker popup (hidden), with `showAllStylesOption` for a filter picker.
PickerParts BuildStylePicker(engine::GameObject& root, Layout& ui, bool showAllStylesOption);

// Error, loading, welcome and dialog popups and the placeholders of the history panel and the
// preview popup; returns the centred cards.
std::vector<engine::Ref<engine::RectTransform>> BuildPopups(engine::GameObject& root, Layout& ui);

// The history browser (below the title bar, with its style filter) and the details popup over
// it (history_screen_panels.cpp).
void BuildHistoryAndPreview(engine::GameObject& root, Layout& ui);
// Once the dialog box and the screen component exist: the browser's delete confirmation, the
// popup's history toggle and the remix panel's screen.
void WireModePanels(const Layout& ui, const engine::Ref<RuntimeGuiManager>& manager);
// The preview spheres and their reflection probe, hidden (preview_spheres_builder.cpp).
engine::Ref<engine::GameObject> BuildPreviewSpheres();

}  // namespace vellacor::screen_panels
