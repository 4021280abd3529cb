// One frame of a busy screen without the GPU: 500 controls (buttons, toggles, sliders, labels,
// input fields) in a scroll view, laid out and turned into draw lists.

#include <benchmark/benchmark.h>

#include "engine/core/scene_manager.hpp"
#include "engine/ui/layout_element.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_draw_builder.hpp"
#include "engine/ui/ui_factory.hpp"

namespace {

// Fixture for the benchmarks below: building one resets the scene, sets a 1080 by 1920 screen and
// fills a scroll view with controls, so setup stays outside the timed loops. The canvas reference
// is kept because its RectTransform is the root that layout starts from.
struct Screen500 {
    engine::Ref<engine::Canvas> canvas;

    Screen500() {
        engine::SceneManager::Reset();
        engine::Screen::SetSize(1080, 1920);
        canvas = engine::UiFactory::CreateCanvas("Canvas", 2.5f);
        auto scroll = engine::UiFactory::CreateScrollView("List", canvas->GameObject(), {0, 0});
        scroll->GetComponent<engine::RectTransform>()->Stretch();
        auto& content = scroll->Content()->GameObject();
        for (int k = 0; k < 500; ++k) {
            engine::Ref<engine::Component> control;
            std::string name = "Control ";
            name += std::to_string(k);
            // Cycles through five kinds, giving 100 of each in 500; control 7, for example, has 7
            // % 5 = 2 and becomes a slider.
            switch (k % 5) {
                case 0: control = engine::UiFactory::CreateButton(name, content, "GENERATE"); break;
                case 1: control = engine::UiFactory::CreateToggle(name, content, "Enhance prompt"); break;
                case 2: control = engine::UiFactory::CreateSlider(name, content); break;
                case 3:
                    control = engine::UiFactory::CreateLabel(
                        name, content, "<b>Style</b> | a quiet lake at <color=#6991FF>dawn</color>", {200, 24});
                    break;
                case 4: control = engine::UiFactory::CreateInputField(name, content, "Describe a world"); break;
            }
            // Gives every kind the same preferred height, whatever size it was created with.
            control->GameObject().AddComponent<engine::LayoutElement>()->SetPreferredHeight(48);
        }
    }
    // Clears the scene so the next benchmark doesn't also lay out and draw these controls.
    ~Screen500() { engine::SceneManager::Reset(); }
};

void BM_Layout500(benchmark::State& state) {
    Screen500 screen;
    auto& root = *screen.canvas->GetComponent<engine::RectTransform>();
    for (auto _ : state) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(root);
}
BENCHMARK(BM_Layout500)->Unit(benchmark::kMillisecond);

void BM_DrawLists500(benchmark::State& state) {
    Screen500 screen;
    // Layout runs once before timing starts, so the loop measures draw list building alone, on
    // rectangles that are already placed.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*screen.canvas->GetComponent<engine::RectTransform>());
    engine::UiDrawBuilder builder;
    for (auto _ : state) benchmark::DoNotOptimize(builder.Build());
    // One more build after the timed loop reads the vertex count without adding to the measured
    // time.
    state.counters["vertices"] = double(builder.Build().vertices);
}
BENCHMARK(BM_DrawLists500)->Unit(benchmark::kMillisecond);

// The whole per-frame cost: layout, then draw lists.
void BM_Frame500(benchmark::State& state) {
    Screen500 screen;
    auto& root = *screen.canvas->GetComponent<engine::RectTransform>();
    engine::UiDrawBuilder builder;
    for (auto _ : state) {
        // Layout comes first because the draw lists are built from the rectangles it places.
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(root);
        benchmark::DoNotOptimize(builder.Build());
    }
}
BENCHMARK(BM_Frame500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
