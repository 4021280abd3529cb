// An idle frame allocates nothing: the world pass, the UI pass, the input step and the component
// passes of a steady scene, counted with a replaced global allocator and Dear ImGui's allocator.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/core/game_object.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/light.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "tests/engine/app/composer_fixture.hpp"

namespace {
// Gate for the counters below. It is raised just around the measured frames, so building the scene
// and the test's own checks stay out of the total.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// A zero size asks malloc for one byte, because malloc(0) may return null while operator new must
// return a real pointer or throw.
void* Counted(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

// Dear ImGui takes its memory through its own hook and not through operator new, so it needs this
// second counter, which adds to the same total. Failure is a null return here, not an exception.
void* ImGuiCounted(std::size_t size, void*) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void ImGuiFree(void* block, void*) { std::free(block); }
}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
// The nothrow forms report failure by returning null. They cannot go through Counted, whose throw
// would end the program inside a noexcept function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
// The replaced forms of new take their blocks from malloc, so the matching deletes must hand them
// to free. The sized forms ignore the size.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

class IdleFrameTest : public composertest::ComposerTest {};

TEST_F(IdleFrameTest, AnIdleFrameAllocatesNothing) {
    ImGui::SetAllocatorFunctions(ImGuiCounted, ImGuiFree);
    // The sky, a lit mesh under a sun and a lamp, a camera; a canvas of controls with the pointer
    // resting over a button.
    auto skyTexture = engine::MakeObject<engine::Cubemap>(16);
    auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", skyTexture);
    engine::RenderSettings::SetSkybox(sky);
    auto camera = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
    Quad("Wall", MaterialOf(engine::builtin_shaders::kLit, engine::Color::White()));
    engine::GameObject::Create("Sun")->AddComponent<engine::Light>()->SetType(engine::LightType::Directional);
    auto lamp = engine::GameObject::Create("Lamp")->AddComponent<engine::Light>();
    // The wall lies at z = 3 with normals along -Z, so the lamp stands one unit in front of its
    // lit face.
    lamp->Transform().SetPosition({0, 0, 2});
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto canvas = engine::UiFactory::CreateCanvas("Canvas");
    auto button = engine::UiFactory::CreateButton("Button", canvas->GameObject(), "GENERATE", {80, 30});
    auto label = engine::UiFactory::CreateLabel("Label", canvas->GameObject(), "<b>Style</b> <color=#6991FF>dawn</color>");
    label->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, 30});
    auto toggle = engine::UiFactory::CreateToggle("Toggle", canvas->GameObject(), "Enhance", {80, 30});
    toggle->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, -30});
    engine::Input::InjectMousePosition(engine::UiTestHarness::CenterOf(button->GameObject()));
    loop->Step(10);  // uploads, first layouts, the hover settles
    ASSERT_EQ(engine::EventSystem::Current()->HoveredObject(), &button->GameObject());

    // One allocation in any of the 30 frames is enough to fail. The gate closes before the
    // expectations run, since those may allocate themselves.
    allocations = 0;
    counting = true;
    loop->Step(30);
    counting = false;
    // The plain pair still uses malloc and free, so blocks handed out by ImGuiCounted can be
    // released after the switch.
    ImGui::SetAllocatorFunctions(
        [](std::size_t size, void*) { return std::malloc(size); }, [](void* block, void*) { std::free(block); });
    EXPECT_EQ(allocations.load(), 0);
    // A count of zero would mean little if nothing had been drawn, so the last frame must have
    // composed the camera and the canvas.
    EXPECT_EQ(composer->LastFrame().cameras, 1);
    EXPECT_EQ(composer->LastFrame().canvases, 1);
    (void)camera;
}

}  // namespace
