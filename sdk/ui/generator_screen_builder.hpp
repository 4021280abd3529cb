#pragma once
// Builds the generator screen in code: one canvas (scaled to the screen's density) holding the
// title bar, the prompt sheet, the style picker and the popups, every object named after its
// field (`PromptInput`, `GenerateButton`, `StylePickerPanel`, ...), and the RuntimeGuiManager
// wired to them and to the given generator, depth mesh and camera. Makes the EventSystem when
// the scene has none, so that input reaches the screen from the first frame.

#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "sdk/ui/runtime_gui_manager.hpp"

namespace vellacor {

struct GeneratorScreenSettings {
    engine::Ref<VellacorSkyboxGenerator> generator;
    engine::Ref<VellacorSkyboxMesh> skyboxMesh;
    engine::Ref<VellaDemoCamera> demoCamera;
    float depthScaleMin = 0;
    float depthScaleMax = 10;
    int sortOrder = 0;
};

struct GeneratorScreen {
    engine::Ref<engine::Canvas> canvas;
    engine::Ref<RuntimeGuiManager> manager;
    engine::Ref<engine::EventSystem> eventSystem;
};

// Builds into the active scene (inside one BuildScope, so every component wakes wired).
GeneratorScreen BuildGeneratorScreen(const GeneratorScreenSettings& settings);

// A style picker popup of the screen's look on its own, hidden, filling `parent` (a UI object):
// for other panels that choose a style (the history browser's filter, with the "All Styles"
// row). The card is placed for the current screen shape once; place it again as needed.
engine::Ref<StylePickerPanel> BuildStylePickerPanel(engine::GameObject& parent, bool showAllStylesOption);

}  // namespace vellacor
