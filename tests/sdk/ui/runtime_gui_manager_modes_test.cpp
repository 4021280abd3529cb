// The generator screen's modes: tabs, hints and the Edit tooltip, the model switch, remix, the
// mesh creator and its depth animation, spheres and camera modes, likes, tips and the history
// toggle, driven through the UI test harness against the reference service.

#include <httplib.h>

#include "engine/core/log_capture.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/ui/raw_image.hpp"
#include "sdk/ui/aspect_layout_element.hpp"
#include "sdk/ui/history_panel.hpp"
#include "sdk/ui/remix_panel.hpp"
#include "tests/sdk/ui/screen_fixture.hpp"
#include "tests/support/fault_proxy.hpp"

namespace screentest {
namespace {

using Mode = vellacor::VellaDemoCamera::Mode;
using vellacor::MeshDensity;

constexpr int kAnimeSky = 123;

// Each test first starts the service and builds the screen, then acts through clicks, hovers or
// direct calls and reads the outcome from widgets, generator, mesh and camera. The harness steps
// one sixtieth of a second per frame, so 12 steps are 0.2 s and 30 steps are 0.5 s; animation
// checks rest on these counts.
class ModesTest : public ScreenTest {
protected:
    const vellacor::RuntimeGuiManager::Layout& Ui() const { return manager->GetLayout(); }

    // A finished generation shown by the screen (with a depth map, so the mesh creator opens).
    void Generate(const std::string& prompt = "sunset over the ocean") {
        // Style and prompt are set before the request because the generation takes them from the
        // generator. Ready alone does not prove that a skybox arrived, so the wait also asks for
        // its metadata; the two extra frames let the screen catch up with the new state.
        generator->SetSelectedStyle(StyleWithId(kAnimeSky));
        generator->SetPrompt(prompt);
        generator->GenerateSkybox();
        ASSERT_TRUE(RunUntil([&] { return generator->CurrentState() == State::Ready && generator->HasSkyboxMetadata(); }))
            << generator->LastError();
        harness->Step(2);
    }
    float UnderlineX() const { return Ui()._createRemixUnderline->LocalPosition().x; }
    // A uniform picture with every byte 200, four bytes per pixel: 64 x 32 needs 8192 bytes. The
    // tests use only its size and identity, so the content does not matter.
    static engine::Ref<engine::Texture2D> Picture(int width, int height) {
        std::vector<std::uint8_t> pixels(std::size_t(width * height * 4), 200);
        return engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGBA32, std::move(pixels));
    }
    // Gives -1 when there is no probe under the spheres, which a check for at least one render
    // then reports as a failure instead of dereferencing null.
    int ProbeRenders() const {
        auto probe = Ui()._spheres->GetComponentInChildren<engine::ReflectionProbe>(true);
        return probe ? probe->RenderRequests() : -1;
    }
    // Posts straight to the service with the test's key, so neither the generator nor the screen
    // learns of the change by itself. The endpoint flips the like: a first call likes the skybox,
    // a second one removes the like again.
    void LikeElsewhere(std::int32_t id) {
        httplib::Client client("127.0.0.1", service.Port());
        auto result = client.Post(("/api/v1/imagine/favorite/" + std::to_string(id)).c_str(),
                                  httplib::Headers{{"x-api-key", service.Key()}}, "", "text/plain");
        ASSERT_TRUE(result && result->status == 200);
    }
    // Asks the service itself, not the screen's copy. A missing reply also gives false, so only a
    // true result is evidence.
    bool IsFavoriteOnService(std::int32_t id) {
        httplib::Client client("127.0.0.1", service.Port());
        auto result = client.Get(("/api/v1/imagine/requests/" + std::to_string(id)).c_str(),
                                 httplib::Headers{{"x-api-key", service.Key()}});
        return result && nlohmann::json::parse(result->body)["request"]["isMyFavorite"] == true;
    }
};

// The tooltip depends on the selected model and the hint on the hovered tab, so both models run
// through the same steps.
TEST_F(ModesTest, HoveringTheEditTabShowsItsTooltipForTheModel) {
    StartService();
    BuildReady();
    struct Case {
        const char* versionButton;
        const char* tooltip;
    };
    for (const Case& c : {Case{"Model3Button", "Coming soon to Zenithor Model 3"}, Case{"Model2Button", "Coming soon"}}) {
        SCOPED_TRACE(c.tooltip);
        // The button of the model in use is hidden, so it is clicked only when it is showing, that
        // is, when the model really has to change.
        if (Active(c.versionButton)) Click(c.versionButton);
        harness->Hover("EditButton");
        ASSERT_TRUE(Active("ModeTooltip"));
        EXPECT_EQ(TextOf("ModeTooltip"), c.tooltip);
        EXPECT_EQ(TextOf("HintText"), Ui()._editHint);
        // The tooltip is attached to the tab under the pointer, and its width is the label's
        // preferred width plus 20: a label of 130 gives 150.
        EXPECT_EQ(Get("ModeTooltip").Transform().Parent(), &Get("EditButton").Transform());
        auto width = Get("ModeTooltip").GetComponent<engine::RectTransform>()->SizeDelta().x;
        EXPECT_NEAR(width, Get("ModeTooltip").GetComponentInChildren<engine::Label>(true)->PreferredWidth() + 20, 0.01f);
        harness->Hover("RemixButton");
        EXPECT_FALSE(Active("ModeTooltip"));
        EXPECT_EQ(TextOf("HintText"), Ui()._remixHint);
        // A corner away from the tabs: with nothing hovered, the hint falls back to the mode in
        // use, which is still Create.
        harness->MoveTo({2, 2});
        EXPECT_EQ(TextOf("HintText"), Ui()._createHint);
    }
}

TEST_F(ModesTest, SwitchingTheModelLeavesRemixAndClearsTheStyle) {
    StartService();
    BuildReady();
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    generator->SetRemixImage(Picture(64, 32));  // something to remix
    harness->Step();
    ASSERT_TRUE(Interactable("RemixButton"));
    Click("RemixButton");
    ASSERT_TRUE(generator->Remix());
    EXPECT_EQ(TextOf("GenerateButton"), "REMIX THIS");
    // The underline slides over several frames, so its position is compared only after half a
    // second, with a tolerance of half a unit.
    harness->Step(30);
    EXPECT_NEAR(UnderlineX(), Ui()._remixUnderlineOffset, 0.5f);

    // One click has to undo everything tied to the old model: remix mode, the chosen style, and
    // the two captions that show them.
    Click("Model2Button");
    EXPECT_EQ(generator->ModelVersion(), vellacor::SkyboxModel::Model2);
    EXPECT_FALSE(generator->Remix());
    EXPECT_FALSE(generator->SelectedStyle());
    EXPECT_EQ(TextOf("SelectedStyleText"), "Select a Style");
    EXPECT_EQ(TextOf("GenerateButton"), "GENERATE");
    EXPECT_TRUE(Active("Model2Selected"));
    EXPECT_FALSE(Active("Model2Button"));
    EXPECT_TRUE(Active("Model3Button"));
}

TEST_F(ModesTest, TheRemixPanelShowsTheImageAndItsControlsWork) {
    StartService();
    BuildReady();
    auto image = Picture(200, 100);
    generator->SetRemixImage(image);
    harness->Step();
    Click("RemixButton");
    ASSERT_TRUE(Active("RemixImagePanel"));
    EXPECT_EQ(Get("RemixImage").GetComponent<engine::RawImage>()->Texture(), image);
    // The element holds height divided by width: 100 / 200 = 0.5 for this picture.
    EXPECT_FLOAT_EQ(Get("RemixImage").GetComponent<vellacor::AspectLayoutElement>()->heightToWidth(), 0.5f);
    EXPECT_FALSE(Active("UploadButton"));

    // The switch is the inverse of the generator's flag: on means the remix image is not being
    // viewed. The click checks the way from switch to generator, the setter after it the way back.
    auto toggle = Get("ViewControlImageToggle").GetComponent<engine::Toggle>();
    EXPECT_EQ(toggle->IsOn(), !generator->ViewRemixImage());
    Click("ViewControlImageToggle");
    EXPECT_EQ(generator->ViewRemixImage(), !toggle->IsOn());
    generator->SetViewRemixImage(!generator->ViewRemixImage());
    EXPECT_EQ(toggle->IsOn(), !generator->ViewRemixImage()) << "the switch follows the generator";

    // Closing drops the image itself, and the panel goes away with it.
    Click("RemixImagePanel/RemixControls/CloseButton");
    EXPECT_FALSE(generator->RemixImage());
    EXPECT_FALSE(Active("RemixImagePanel"));
}

TEST_F(ModesTest, OpeningTheMeshCreatorFromRemixLeavesRemixAndAnimatesTheDepth) {
    StartService();
    BuildReady();
    Generate();
    const auto& slider = *Ui()._depthScaleSlider;
    ASSERT_TRUE(Interactable("MeshCreatorButton"));
    // Taken while Create is still selected, as the place the underline must return to at the end.
    const float createX = UnderlineX();
    Click("RemixButton");
    harness->Step(30);
    ASSERT_NEAR(UnderlineX(), Ui()._remixUnderlineOffset, 0.5f);

    Click("MeshCreatorButton");
    // The mesh creator and remix exclude each other, so opening it clears both the mode and the
    // image view, and the button's caption follows.
    EXPECT_FALSE(generator->Remix());
    EXPECT_FALSE(generator->ViewRemixImage());
    EXPECT_EQ(TextOf("GenerateButton"), "GENERATE");
    EXPECT_FALSE(Active("PromptPanel"));
    EXPECT_TRUE(Active("MeshCreator"));
    EXPECT_EQ(camera->GetMode(), Mode::MeshCreator);
    harness->Step(12);  // 0.2 s: the animation has ended
    // Opening raises the depth to a third of the way up the slider's range; a slider from 3 to 9
    // would end at 5. The slider has to move along with the mesh.
    EXPECT_FLOAT_EQ(mesh->DepthScale(), slider.MinValue() + (slider.MaxValue() - slider.MinValue()) / 3);
    EXPECT_FLOAT_EQ(slider.Value(), mesh->DepthScale());
    harness->Step(30);
    EXPECT_NEAR(UnderlineX(), createX, 0.5f) << "the underline slid back under Create";

    Click("MeshCreatorBackButton");
    harness->Step(12);
    EXPECT_FLOAT_EQ(mesh->DepthScale(), slider.MinValue());
    EXPECT_TRUE(Active("PromptPanel"));
    EXPECT_FALSE(Active("MeshCreator"));
    EXPECT_EQ(camera->GetMode(), Mode::SkyboxDefault);
}

TEST_F(ModesTest, OpeningAndClosingTheMeshCreatorWithinATenthLeavesTheDepthAtTheMinimum) {
    StartService();
    BuildReady();
    Generate();
    // The handlers are called directly, so the two steps below are the frames this test puts
    // between opening and closing.
    manager->OnMeshCreatorButtonClicked();
    harness->Step(2);  // 1/30 s into the first animation
    // Proves that the opening animation was under way; otherwise the later checks would hold
    // without anything having been interrupted.
    EXPECT_GT(mesh->DepthScale(), Ui()._depthScaleSlider->MinValue());
    manager->OnMeshCreatorBackButtonClicked();
    // 0.2 s is long enough for both animations to end. Had the first one kept running beside the
    // second, it could have left the depth above the minimum.
    harness->Step(12);
    EXPECT_FLOAT_EQ(mesh->DepthScale(), Ui()._depthScaleSlider->MinValue());
    EXPECT_FLOAT_EQ(Ui()._depthScaleSlider->Value(), Ui()._depthScaleSlider->MinValue());
}

TEST_F(ModesTest, DensitySwitchesAndTheDepthSliderFollowTheMesh) {
    StartService();
    BuildReady();
    Generate();
    Click("MeshCreatorButton");
    harness->Step(12);
    Click("HighDensityToggle");
    EXPECT_EQ(mesh->MeshDensity(), MeshDensity::High);
    // Set on the mesh, not by a click: the switches must follow, with Low alone on and the High
    // switch clicked just before turned off again.
    mesh->SetMeshDensity(MeshDensity::Low);
    for (auto [name, on] : {std::pair{"LowDensityToggle", true}, {"MediumDensityToggle", false},
                            {"HighDensityToggle", false}, {"EpicDensityToggle", false}}) {
        EXPECT_EQ(Get(name).GetComponent<vellacor::MultiToggle>()->IsOn(), on) << name;
    }
    // Slider to mesh first, then mesh to slider, with different values so that neither check can
    // pass on what the other left behind.
    Ui()._depthScaleSlider->SetValue(7.5f);
    EXPECT_FLOAT_EQ(mesh->DepthScale(), 7.5f);
    mesh->SetDepthScale(4);
    EXPECT_FLOAT_EQ(Ui()._depthScaleSlider->Value(), 4);
    EXPECT_FALSE(Active("SavePrefabButton"));

    // The save button is hidden on a device; its handler bakes and lets the mesh go again.
    manager->OnSavePrefabButtonClicked();
    // The baked mesh is held only for a while: the wait has to see it appear, and two frames later
    // it must be gone.
    ASSERT_TRUE(RunUntil([&] { return mesh->BakedMesh() != nullptr; }, std::chrono::seconds(20)));
    harness->Step(2);
    EXPECT_FALSE(mesh->BakedMesh());
}

TEST_F(ModesTest, SpheresFollowTheirSwitchAndTheMeshCreatorWithTheCameraMode) {
    StartService();
    BuildReady();
    Generate();
    EXPECT_FALSE(Active("Spheres"));
    Click("ShowSpheresToggle");
    EXPECT_TRUE(Active("Spheres"));
    EXPECT_EQ(camera->GetMode(), Mode::CenterOrbit);
    // Kept as the baseline: after the return from the mesh creator the count must be higher than
    // this.
    int renders = ProbeRenders();
    EXPECT_GE(renders, 1);
    auto probe = Ui()._spheres->GetComponentInChildren<engine::ReflectionProbe>(true);
    EXPECT_EQ(probe->Mode(), engine::ReflectionProbeMode::Realtime);

    // The mesh creator hides the spheres without turning their switch off, which is why going back
    // brings them and the orbit camera back with no further click.
    Click("MeshCreatorButton");
    EXPECT_FALSE(Active("Spheres"));
    EXPECT_EQ(camera->GetMode(), Mode::MeshCreator);
    Click("MeshCreatorBackButton");
    EXPECT_TRUE(Active("Spheres"));
    EXPECT_EQ(camera->GetMode(), Mode::CenterOrbit);
    EXPECT_GT(ProbeRenders(), renders) << "the probes render again";

    Click("ShowSpheresToggle");
    EXPECT_FALSE(Active("Spheres"));
    EXPECT_EQ(camera->GetMode(), Mode::SkyboxDefault);
}

TEST_F(ModesTest, TheLikeToggleShowsTheServicesAnswer) {
    StartService();
    BuildReady();
    EXPECT_FALSE(Interactable("LikeToggle")) << "nothing to like yet";
    Generate();
    auto toggle = Get("LikeToggle").GetComponent<engine::Toggle>();
    ASSERT_TRUE(Interactable("LikeToggle"));
    const auto id = mesh->SkyboxAsset()->Id();
    // Another client likes it; the next refresh (any property change) reads it back.
    LikeElsewhere(id);
    generator->SetPrompt("sunset over the ocean!");
    ASSERT_TRUE(RunUntil([&] { return toggle->IsOn(); }));
    // Clicking an already liked skybox un-likes it and shows what the service answered.
    LikeElsewhere(id);  // meanwhile un-liked elsewhere: the click likes it again
    // The switch still shows the earlier like while the service no longer has one. The click flips
    // the switch off and the service's like on, and the reply then turns the switch on again.
    Click("LikeToggle");
    EXPECT_FALSE(toggle->IsOn()) << "the click's own flip";
    ASSERT_TRUE(RunUntil([&] { return toggle->IsOn(); }));
    EXPECT_TRUE(IsFavoriteOnService(id));
}

TEST_F(ModesTest, AGenerationShowsAFreshTipAndNoTipShowsNothingAndLogsNothing) {
    StartService(5);
    BuildReady();
    service->SetTips({"<p>Try a <b>sunset</b>.</p>"});
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    generator->SetPrompt("night city");
    generator->GenerateSkybox();
    ASSERT_TRUE(RunUntil([&] { return Active("TipContainer"); }));
    // The paragraph tags are dropped, the bold ones stay, and the screen puts its own prefix in
    // front.
    EXPECT_EQ(TextOf("TipText"), "<b>Tip:</b> Try a <b>sunset</b>.");
    generator->Cancel();
    EXPECT_FALSE(Active("TipContainer"));

    service->SetTips({});
    // Created after the first generation, so it counts only what is logged from here on, during
    // the generation without a tip.
    engine::LogCapture log;
    generator->GenerateSkybox();
    ASSERT_EQ(generator->CurrentState(), State::Generating);
    harness->Step(30);
    // A condition that is never true keeps the loop running for the whole 300 ms, giving the tip
    // request real time to be answered. The result is ignored because the timeout is expected.
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(Active("TipContainer"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    generator->Cancel();
    // A cancelled generation ends at its next poll, when it withdraws the job from the service;
    // the test ends once both have, and the last reply has been read.
    ASSERT_TRUE(RunUntil([&] { return NoJobRunning(); }));
    RunUntil([] { return false; }, std::chrono::milliseconds(500));
}

TEST_F(ModesTest, ATipThatArrivesAfterTheGenerationEndedIsNotShown) {
    StartService(5);
    support::FaultProxy proxy(service.Port());
    // Set before the screen is built, so that the generator's requests pass through the proxy and
    // the tip request can be held there.
    serviceUrl = proxy.BaseUrl();
    BuildReady();
    service->SetTips({"<p>Too late.</p>"});
    proxy.Add({"GET", "/api/v1/skybox/get-one-tip", support::Fault::Stall(4), 1});
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    generator->SetPrompt("night city");
    generator->GenerateSkybox();
    // The zero timeout makes this a mere poll; a longer one would block the thread that has to run
    // the frames which send the request.
    ASSERT_TRUE(RunUntil([&] { return proxy.WaitForStalls(1, std::chrono::milliseconds(0)); }));
    generator->Cancel();
    ASSERT_NE(generator->CurrentState(), State::Generating);
    // The order is the point of the test: the tip is let through only after the cancel, so its
    // reply finds no generation to belong to.
    proxy.Release();
    ASSERT_TRUE(RunUntil([&] { return NoJobRunning(); }));
    // Ends early if the tip does show, and otherwise gives the late reply 1.5 s to do harm; the
    // check below decides.
    RunUntil([&] { return Active("TipContainer"); }, std::chrono::milliseconds(1500));
    EXPECT_FALSE(Active("TipContainer"));
}

TEST_F(ModesTest, TheHistoryButtonOpensTheBrowserInPlaceOfTheSheet) {
    StartService();
    BuildReady();
    Generate();
    Click("HistoryButton");
    EXPECT_TRUE(Active("HistoryPanel"));
    EXPECT_FALSE(Active("BottomSection"));
    EXPECT_FALSE(Active("ViewButton"));
    auto panel = Get("HistoryPanel").GetComponent<vellacor::HistoryPanel>();
    // The list is filled by a request, so its size is awaited over frames instead of being read
    // right after the click.
    ASSERT_TRUE(RunUntil([&] { return panel->HistoryItems().size() == 4u; }));  // three seeded and ours
    Click("HistoryButton");
    EXPECT_FALSE(Active("HistoryPanel"));
    EXPECT_TRUE(Active("BottomSection"));
    EXPECT_TRUE(Active("ViewButton"));
}

}  // namespace
}  // namespace screentest
