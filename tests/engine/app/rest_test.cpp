// Drawing only what changed, and a loop that rests: a frame with the same picture is left out,
// each kind of change is drawn, and a resting loop still wakes for handlers, timers and routines.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/light.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/ui_factory.hpp"
#include "tests/engine/app/composer_fixture.hpp"

using engine::Color;
using engine::GameObject;

namespace {

class RestTest : public composertest::ComposerTest {
protected:
    void SetUp() override {
        ComposerTest::SetUp();
        if (!composer) return;
        composer->SetDrawOnlyChanges(true);
        camera = SolidCamera("camera", {0.1f, 0.2f, 0.3f, 1}, 0);
        texture = engine::MakeObject<engine::Texture2D>(4, 4);
        material = MaterialOf(engine::builtin_shaders::kUnlit, {1, 1, 1, 1});
        material->SetMainTexture(texture);
        quad = Quad("quad", material);
        light = GameObject::Create("light")->AddComponent<engine::Light>();
        canvas = engine::UiFactory::CreateCanvas();
        label = engine::UiFactory::CreateLabel("label", canvas->GameObject(), "steady");
        loop->Step(2);
    }

    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Texture2D> texture;
    engine::Ref<engine::Material> material;
    engine::Ref<engine::MeshRenderer> quad;
    engine::Ref<engine::Light> light;
    engine::Ref<engine::Canvas> canvas;
    engine::Ref<engine::Label> label;
};

// Waits for the next frame again and again, as a tween does.
class Animator : public engine::Component {
public:
    int frames = 0;
    void Animate(int count) {
        StartRoutine([this, count]() -> engine::Routine {
            for (int i = 0; i < count; ++i) {
                ++frames;
                co_await engine::NextFrame{};
            }
        });
    }
    bool waited = false;
    void WaitSeconds(float seconds) {
        StartRoutine([this, seconds]() -> engine::Routine {
            co_await engine::WaitForSeconds{seconds};
            waited = true;
        });
    }
};

TEST_F(RestTest, ASteadyFrameIsLeftOutAndEveryKindOfChangeIsDrawn) {
    loop->Step(1);
    EXPECT_FALSE(composer->LastFrameDrawn());
    EXPECT_EQ(loop->QuietFrames(), 1 + 1);  // the set-up's second frame was steady too

    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"camera moved", [&] { camera->Transform().SetPosition({0, 0, -0.5f}); }},
        {"camera turned", [&] { camera->Transform().SetEulerAngles({0, 5, 0}); }},
        {"field of view", [&] { camera->SetFieldOfView(50); }},
        {"clear colour", [&] { camera->SetBackgroundColor({0.5f, 0, 0, 1}); }},
        {"viewport", [&] { camera->SetRect({0, 0, 0.5f, 1}); }},
        {"material colour", [&] { material->SetColor("_Color", {0, 1, 0, 1}); }},
        {"texture pixels", [&] {
             texture->SetPixel(1, 1, Color::Black());
             texture->Apply();
         }},
        {"object moved", [&] { quad->Transform().SetPosition({0.2f, 0, 0}); }},
        {"mesh changed", [&] {
             auto mesh = quad->GetComponent<engine::MeshFilter>()->SharedMesh();
             const glm::vec3 vertices[] = {{-2, -1, 3}, {2, -1, 3}, {2, 1.5f, 3}, {-2, 1, 3}};
             mesh->SetVertices(vertices);
         }},
        {"renderer disabled", [&] { quad->SetEnabled(false); }},
        {"light", [&] { light->SetIntensity(2); }},
        {"label text", [&] { label->SetText("changed"); }},
        {"label colour", [&] { label->SetColor({1, 0, 0, 1}); }},
        {"canvas hidden", [&] { canvas->GameObject().SetActive(false); }},
        {"sky material", [&] { engine::RenderSettings::SetSkybox(MaterialOf(engine::builtin_shaders::kSkyboxCubemap, {1, 1, 1, 1})); }},
        {"clear colour of the frame", [&] { composer->SetClearColor({0, 0, 1, 1}); }},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.change);
        row.make();
        loop->Step(1);
        EXPECT_TRUE(composer->LastFrameDrawn());
        EXPECT_EQ(loop->QuietFrames(), 0);
        loop->Step(1);
        EXPECT_FALSE(composer->LastFrameDrawn());
    }
    engine::RenderSettings::SetSkybox(nullptr);
}

TEST_F(RestTest, ALeftOutFrameStillReadsAsTheLastPictureDrawn) {
    camera->SetBackgroundColor({1, 0, 0, 1});
    quad->SetEnabled(false);
    canvas->GameObject().SetActive(false);
    loop->Step(1);
    const auto drawn = composer->ReadPixels();
    EXPECT_GT(At(5, 5).r, 250);
    loop->Step(3);
    EXPECT_FALSE(composer->LastFrameDrawn());
    EXPECT_EQ(composer->ReadPixels(), drawn);
}

TEST_F(RestTest, ARestingLoopWakesForHandlersTimersAndRoutines) {
    loop->SetRestWhenIdle(true);
    auto animator = GameObject::Create("animator")->AddComponent<Animator>();

    // At rest: a timer 0.6 s away is waited for without a frame for each 60th of a second.
    ASSERT_TRUE(RunUntil([&] { return loop->QuietFrames() >= engine::FrameLoop::kQuietFramesBeforeRest; }));
    bool fired = false;
    asio::steady_timer timer(loop->Context(), std::chrono::milliseconds(600));
    timer.async_wait([&](const std::error_code&) { fired = true; });
    const auto frames = loop->RealTimeFrames();
    const auto rests = loop->Rests();
    ASSERT_TRUE(RunUntil([&] { return fired; }));
    EXPECT_GT(loop->Rests(), rests);
    // One beat every quarter second (and the frames after the timer): a 60 Hz loop makes 36.
    EXPECT_LE(loop->RealTimeFrames() - frames, 12);

    // Work handed over from another thread wakes it.
    std::atomic<bool> handed{false};
    std::thread worker([&] { asio::post(loop->Context(), [&] { handed = true; }); });
    ASSERT_TRUE(RunUntil([&] { return handed.load(); }));
    worker.join();

    // Game time goes on while resting: a routine's wait ends.
    animator->WaitSeconds(0.7f);
    ASSERT_TRUE(RunUntil([&] { return animator->waited; }));
    EXPECT_GE(engine::Time::GameTime(), 0.7f);

    // A routine that wants every frame gets every frame: the loop does not rest under it.
    ASSERT_TRUE(RunUntil([&] { return loop->QuietFrames() >= engine::FrameLoop::kQuietFramesBeforeRest; }));
    animator->Animate(20);
    const auto restsBefore = loop->Rests();
    ASSERT_TRUE(RunUntil([&] { return animator->frames == 20; }));
    EXPECT_LE(loop->Rests() - restsBefore, 1);  // at most the one begun before it started
}

}  // namespace
