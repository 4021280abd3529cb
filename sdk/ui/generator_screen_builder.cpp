/*
 * Assembles the generator screen and, separately, a standalone style picker. The panel builders
 * create objects under a common root and record them in one Layout, while the rectangles to be
 * placed are gathered in Parts. Parts goes to the GeneratorScreenLayout component, and the
 * finished Layout is moved into the RuntimeGuiManager at the end.
 */
#include "sdk/ui/generator_screen_builder.hpp"

#include "engine/core/build_scope.hpp"
#include "engine/ui/ui_factory.hpp"
#include "sdk/ui/dpi_fixer.hpp"
#include "sdk/ui/generator_screen_layout.hpp"
#include "sdk/ui/detail/screen_builder_kit.hpp"
#include "sdk/ui/detail/screen_panels.hpp"
#include "sdk/ui/world_export_panel.hpp"

namespace vellacor {

GeneratorScreen BuildGeneratorScreen(const GeneratorScreenSettings& settings) {
    GeneratorScreen screen;
    // Lasts until the function returns and delays waking until then. GeneratorScreenLayout places
    // its parts in Awake, yet it is added before SetParts is called, and the manager likewise gets
    // its layout only after AddComponent.
    engine::BuildScope build;

    // An event system already in the scene is reused; a second one is not created.
    if (engine::EventSystem* current = engine::EventSystem::Current()) {
        screen.eventSystem = engine::RefTo(*current);
    } else {
        auto events = engine::GameObject::Create("EventSystem");
        screen.eventSystem = events->AddComponent<engine::EventSystem>();
    }

    screen.canvas = engine::UiFactory::CreateCanvas("GeneratorScreen", 1.0f, settings.sortOrder);
    auto& canvasObject = screen.canvas->GameObject();
    canvasObject.AddComponent<DpiFixer>();
    auto root = screen_kit::Fill("ScreenRoot", canvasObject);

    // The builders below fill this in step by step, so code that reads a field, such as the export
    // panel with `_viewButton` and `_historyPanel`, has to come after the builder that sets it.
    RuntimeGuiManager::Layout ui;
    ui._generator = settings.generator;
    ui._skyboxMesh = settings.skyboxMesh;
    ui._demoCamera = settings.demoCamera;

    GeneratorScreenLayout::Parts parts;
    parts.titleBar = screen_panels::BuildTitleBar(root->GameObject(), ui);
    auto sheet = screen_panels::BuildBottomSection(root->GameObject(), ui, settings);
    parts.sheet = sheet.sheet;
    parts.sheetContent = sheet.content;
    auto picker = screen_panels::BuildStylePicker(root->GameObject(), ui, false);
    parts.pickerCard = picker.card;
    parts.previewPanel = picker.preview;
    parts.dialogs = screen_panels::BuildPopups(root->GameObject(), ui);
    // Over the screen's panels: the "…" menu and the export's status line.
    WorldExportPanel::Build(root->GameObject(), ui._viewButton, ui._skyboxMesh, ui._historyPanel);
    // The selected style's row opens the picker.
    // Both live under the screen root and go with it; a plain pointer holds nothing alive.
    sheet.styleButton->OnClick().Subscribe([panel = &ui._stylePickerPanel->GameObject()] { panel->SetActive(true); });
    root->GameObject().AddComponent<GeneratorScreenLayout>()->SetParts(std::move(parts));

    // Not part of the UI: the preview spheres live in the world.
    ui._spheres = screen_panels::BuildPreviewSpheres();

    auto managerObject = engine::GameObject::Create("RuntimeGuiManager");
    screen.manager = managerObject->AddComponent<RuntimeGuiManager>();
    // Must come before SetLayout, which moves `ui` away.
    screen_panels::WireModePanels(ui, screen.manager);
    screen.manager->SetLayout(std::move(ui));
    return screen;
}

engine::Ref<StylePickerPanel> BuildStylePickerPanel(engine::GameObject& parent, bool showAllStylesOption) {
    engine::BuildScope build;
    // Only a carrier for the builder's results: the picker panel is taken from it and the rest is
    // dropped on return.
    RuntimeGuiManager::Layout ui;
    auto picker = screen_panels::BuildStylePicker(parent, ui, showAllStylesOption);
    GeneratorScreenLayout::Parts parts;
    parts.pickerCard = picker.card;
    parts.previewPanel = picker.preview;
    // The layout component sits on the picker itself and gets just the card and the preview; its
    // other parts stay empty.
    ui._stylePickerPanel->GameObject().AddComponent<GeneratorScreenLayout>()->SetParts(std::move(parts));
    return ui._stylePickerPanel;
}

}  // namespace vellacor
