/*
 * Drives the popup that previews one finished record, from its labels and panorama view to its
 * like switch and its button for loading the skybox. The tests make a record through the service,
 * show it, and run frames until the download has reached both the static image cache and the
 * preview material. That cache outlives a closing of the popup, which is what the reopening and
 * retry tests rely on. Drags are injected through Input, which the frame loop's hook advances. Two
 * tests put a fault proxy in front of the service, one to fail a download and one to hold back an
 * answer.
 */
#include <cmath>

#include "engine/input/input.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/ui/preview_popup_builder.hpp"
#include "sdk/ui/skybox_preview_view.hpp"
#include "tests/sdk/ui/panel_fixture.hpp"
#include "tests/support/fault_proxy.hpp"

using engine::Input;
using engine::UiTestHarness;
using vellacor::SkyboxInfo;
using vellacor::SkyboxPreviewPopup;

namespace {

class SkyboxPreviewPopupTest : public paneltest::PanelTest {
protected:
    // The callback given to the popup just counts its calls, so a test can tell that the history
    // was asked to toggle without needing a history panel.
    void BuildPanels() override {
        popup = vellacor::PreviewPopupBuilder::Build(canvas->GameObject(), {generator, [this] { ++historyToggles; }});
        // The preview camera reads the pointer from the input module, as in the app.
        Input::Reset();
        // Input is advanced once per frame with that frame's delta time, so the presses and moves
        // a test injects are seen by the camera as the harness steps.
        loop->SetInputHook([] { Input::BeginFrame(float(engine::Time::DeltaTime())); });
    }
    // Input is shared by the whole process, so it is reset again after the base class has
    // finished; a pointer position or pressed button left over here could otherwise reach the next
    // test.
    void TearDown() override {
        paneltest::PanelTest::TearDown();
        Input::Reset();
    }

    // A finished record as the history lists it, changed by `edit` before it is read.
    std::shared_ptr<SkyboxInfo> Record(const std::function<void(nlohmann::json&)>& edit = {}) {
        // Each call makes a new job and finishes it, so two records never share an id. The edit
        // changes the local JSON alone: the service still holds the record as it was made.
        auto created = Create("sunset over the ocean");
        auto json = Finish(created["id"].get<std::int64_t>());
        // An empty std::function tests as false here; calling it would throw.
        if (edit) edit(json);
        return SkyboxInfo::FromJson(json);
    }
    // Waits for both the cache entry and the material's texture, as the tests go on to use either.
    // An ASSERT in a helper ends just the helper, so after a timeout the calling test is marked
    // failed but carries on.
    void WaitForPanorama(const std::string& obfuscatedId) {
        ASSERT_TRUE(RunUntil([&] {
            auto& cache = SkyboxPreviewPopup::ImageCache();
            // Looked up with find, because operator[] would add an empty entry for a record whose
            // download has not started.
            auto found = cache.find(obfuscatedId);
            return found != cache.end() && found->second.panorama && popup->PreviewMaterial()->MainTexture();
        }));
    }
    // Drags across the preview view with the primary button, frame by frame.
    void DragPreview(glm::vec2 by) {
        // The press lands on the centre of the view and the pointer then moves a fifth of the way
        // per frame: a drag by {120, 0} goes 24 units at a time. After the release 30 more frames
        // run before the caller looks at the result.
        glm::vec2 from = UiTestHarness::CenterOf(UiTestHarness::Get("PreviewView"));
        Input::InjectMouseButton(0, true, from);
        harness->Step();
        for (int k = 1; k <= 5; ++k) {
            Input::InjectMousePosition(from + by * (float(k) / 5.0f));
            harness->Step();
        }
        Input::InjectMouseButton(0, false, from + by);
        harness->Step(30);
    }
    static std::string Text(const engine::Ref<engine::Label>& label) { return label->Text(); }

    engine::Ref<SkyboxPreviewPopup> popup;
    int historyToggles = 0;
};

TEST_F(SkyboxPreviewPopupTest, LabelsFollowTheRecord) {
    WaitReady();
    struct Case {
        const char* name;
        // Changes the record's JSON before it is parsed; empty for a record shown as the service
        // made it.
        std::function<void(nlohmann::json&)> edit;
        // The complete expected texts, markup included. The depth line is expected in two labels,
        // and a record that is not a remix has an empty remix line.
        std::string depthLine, remixLine;
        bool negativeShown, depthPictureShown;
        bool model3Tag = true;  // the service's default style is a Model 3 one
        // In the title-case row a letter is raised just at the start of a word after a space:
        // "d'été" becomes "D'été" and "x-ray" becomes "X-ray", with the letters after the
        // apostrophe and the hyphen left alone. "éclair" shows that accented letters are raised
        // too, and "ÉTÉ" that capitals are not lowered.
        std::string style = {};  // the record's own name when empty
    };
    const std::string on = "Depth Map: <color=\"white\">On</color>";
    const std::string off = "Depth Map: <color=\"white\">Off</color>";
    // Blank values count as missing: a depth map address of two spaces reads Off and shows no
    // picture, and negative text of three spaces hides both its title and its box.
    std::vector<Case> cases = {
        {"as made", {}, on, "", false, true},
        {"no depth map", [](nlohmann::json& j) { j["depth_map_url"] = "  "; }, off, "", false, false},
        {"remixed", [](nlohmann::json& j) { j["remix_imagine_id"] = 17; }, on,
         "Remixed From: <color=\"white\">World #17</color>", false, true},
        {"blank negative text", [](nlohmann::json& j) { j["negative_text"] = "   "; }, on, "", false, true},
        {"negative text", [](nlohmann::json& j) { j["negative_text"] = "no people"; }, on, "", true, true},
        {"Model 2", [](nlohmann::json& j) { j["model"] = "Model 2"; }, on, "", false, true, false},
        {"style title-cased by letters", [](nlohmann::json& j) { j["skybox_style_name"] = "éclair d'été ÉTÉ x-ray"; }, on, "",
         false, true, true, "Éclair D'été ÉTÉ X-ray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each row means a new cache key, so no row is shown the pictures of an
        // earlier one.
        auto record = Record(c.edit);
        popup->ShowPreviewPopup(record);
        EXPECT_TRUE(popup->GameObject().ActiveSelf());
        EXPECT_EQ(Text(popup->_titleText), "World #" + std::to_string(record->Id()));
        EXPECT_EQ(Text(popup->_statusText), "Status: <color=\"white\">Complete</color>");
        EXPECT_EQ(Text(popup->_promptText), record->Prompt());
        EXPECT_EQ(Text(popup->_seedText), "Seed: <color=\"white\">" + std::to_string(record->Seed()) + "</color>");
        EXPECT_EQ(Text(popup->_styleText),
                  "Style: <color=\"white\">" + (c.style.empty() ? record->SkyboxStyleName() : c.style) + "</color>");
        EXPECT_EQ(Text(popup->_typeText), "Type: <color=\"white\">Skybox</color>");
        // The completion time differs from run to run, so just the fixed start of the line is
        // compared.
        EXPECT_TRUE(Text(popup->_dateCompletedText).starts_with("Date Completed: <color=\"white\">"));
        EXPECT_EQ(Text(popup->_depthMapStatusText), c.depthLine);
        EXPECT_EQ(Text(popup->_depthMapText), c.depthLine);
        EXPECT_EQ(Text(popup->_remixDetails), c.remixLine);
        EXPECT_EQ(popup->_negativeTextTitle->GameObject().ActiveSelf(), c.negativeShown);
        EXPECT_EQ(popup->_negativePromptScrollRect->GameObject().ActiveSelf(), c.negativeShown);
        EXPECT_EQ(popup->_model3Tag->ActiveSelf(), c.model3Tag);
        // The labels above are checked right after opening, since they come from the record
        // itself. The picture checks below have to wait for the download.
        WaitForPanorama(record->ObfuscatedId());
        EXPECT_EQ(popup->_depthPreviewImage->GameObject().ActiveSelf(), c.depthPictureShown);
        EXPECT_EQ(popup->_depthMapText->GameObject().ActiveSelf(), c.depthPictureShown);
        EXPECT_EQ(static_cast<bool>(popup->_depthPreviewImage->Texture()), c.depthPictureShown);
        EXPECT_EQ(popup->PreviewMaterial()->Name(), "Skybox Preview Material");
        EXPECT_EQ(popup->PreviewMaterial()->GetShader()->Name(), "Skybox/Panoramic");
        // The renderer must use the very same material object, or a panorama set on the preview
        // material would not appear in the view.
        EXPECT_EQ(popup->_previewSkyboxRenderer->SharedMaterial(), popup->PreviewMaterial());
    }
}

TEST_F(SkyboxPreviewPopupTest, TheViewShowsThePanoramaInTheCamerasDirection) {
    WaitReady();
    auto record = Record();
    popup->ShowPreviewPopup(record);
    WaitForPanorama(record->ObfuscatedId());
    harness->Step(2);
    auto view = UiTestHarness::Get("PreviewView").GetComponent<vellacor::SkyboxPreviewView>();
    ASSERT_TRUE(view->Picture());
    auto panorama = engine::RefCast<engine::Texture2D>(popup->PreviewMaterial()->MainTexture());
    // The centre of the picture looks along the camera's forward direction.
    auto& eye = popup->_previewCamera->Transform();
    // The direction is turned into a place on the panorama. The horizontal coordinate wraps round,
    // so its whole part is removed below: 1.25 becomes 0.25 and -0.1 becomes 0.9. The vertical one
    // is used as it is.
    glm::vec2 uv = vellacor::PanoramicToCubemap::ConvertDirectionToUV(eye.Forward());
    engine::Color expected = panorama->GetPixelBilinear(uv.x - std::floor(uv.x), uv.y);
    const auto& picture = *view->Picture();
    engine::Color centre = picture.GetPixel(picture.Width() / 2, picture.Height() / 2);
    // The tolerance of 0.06 is about 15 steps of 255, which leaves room for the difference between
    // the drawn pixel and the bilinear sample.
    EXPECT_NEAR(centre.r, expected.r, 0.06f);
    EXPECT_NEAR(centre.g, expected.g, 0.06f);
    EXPECT_NEAR(centre.b, expected.b, 0.06f);

    int draws = view->DrawCount();
    harness->Step(5);
    EXPECT_EQ(view->DrawCount(), draws) << "an idle view is not drawn again";
    // The counterpart of the idle check: turning the camera must cause a new drawing, or the view
    // would keep showing the old direction.
    DragPreview({120, 0});
    EXPECT_GT(view->DrawCount(), draws);
}

TEST_F(SkyboxPreviewPopupTest, ReopeningShowsTheCachedPanoramaAtOnceWithTheCameraReset) {
    WaitReady();
    auto record = Record();
    popup->ShowPreviewPopup(record);
    WaitForPanorama(record->ObfuscatedId());
    auto panorama = popup->PreviewMaterial()->MainTexture();
    auto& eye = popup->_previewCamera->Transform();
    // Copied by value, since the transform itself is about to be turned by the drag.
    glm::quat initial = eye.Rotation();
    DragPreview({150, 40});
    // Makes sure the drag really turned the camera by more than 5 degrees; without that, the reset
    // checks below would pass on a camera that never moved.
    ASSERT_GT(std::abs(popup->_previewCamera->Yaw() - glm::degrees(glm::eulerAngles(initial)).y), 5.0f);

    harness->Click("CloseButton");
    EXPECT_FALSE(popup->GameObject().ActiveSelf());
    // The dot product of two unit quaternions is the cosine of half the angle between them. The
    // tolerance of 1e-4 allows a turn of about 1.6 degrees, while one of 5 degrees gives 0.99905
    // and fails.
    EXPECT_NEAR(glm::dot(eye.Rotation(), initial), 1.0f, 1e-4f);

    popup->ShowPreviewPopup(record);
    // No frame is run between the opening and this check, so a new download could not have
    // delivered the texture. It must also be the same object as before, not an equal copy.
    EXPECT_EQ(popup->PreviewMaterial()->MainTexture(), panorama) << "shown at once, from the cache";
    EXPECT_NEAR(glm::dot(eye.Rotation(), initial), 1.0f, 1e-4f);
    EXPECT_NEAR(popup->_previewCamera->Zoom(), popup->_previewCamera->ZoomDefault(), 1e-6f);
}

TEST_F(SkyboxPreviewPopupTest, TheViewButtonIsLockedWhileGeneratingAndLoadsTheSkybox) {
    WaitReady();
    auto record = Record();
    popup->ShowPreviewPopup(record);
    // The panorama's arrival relays the popup out; the click below must land where the button
    // then stands (on a loaded machine it arrived between the press and the release).
    WaitForPanorama(record->ObfuscatedId());
    harness->Step(2);  // laid out
    EXPECT_TRUE(popup->_viewButton->Interactable());

    // The state is set directly, with no job behind it, because the button's lock has to follow
    // the state alone.
    generator->SetState(State::Generating);
    EXPECT_FALSE(popup->_viewButton->Interactable());
    generator->SetState(State::Ready);
    EXPECT_TRUE(popup->_viewButton->Interactable());

    harness->Click(popup->_viewButton->GameObject());  // other panels have a ViewButton too
    EXPECT_EQ(historyToggles, 1);
    EXPECT_FALSE(popup->GameObject().ActiveSelf());
    // The popup closes at once but the skybox loads over later frames, so the generator's metadata
    // is awaited before the mesh and the prompt are compared.
    ASSERT_TRUE(RunUntil([&] { return generator->HasSkyboxMetadata(); }));
    EXPECT_EQ(mesh->SkyboxAsset()->Id(), record->Id());
    EXPECT_EQ(generator->Prompt(), record->Prompt());
}

TEST_F(SkyboxPreviewPopupTest, LikeShowsTheServicesAnswer) {
    WaitReady();
    // The record was read before another client liked it: the popup shows it unliked.
    auto record = Record();
    // This like goes straight to the service, so the service holds the record as liked while the
    // object read earlier does not. The popup's click then toggles the service from liked to
    // unliked, which is why the answer turns the switch off.
    ASSERT_EQ(Client().Post(("/api/v1/imagine/favorite/" + std::to_string(record->Id())).c_str(), Auth(), "", "text/plain")->status, 200);
    popup->ShowPreviewPopup(record);
    WaitForPanorama(record->ObfuscatedId());
    harness->Step(2);
    ASSERT_FALSE(popup->_likeToggle->IsOn());
    harness->Click("LikeToggle");  // shows on at once, then the service's answer: off
    // Checked before any wait, as the service's answer will turn the switch off again.
    EXPECT_TRUE(popup->_likeToggle->IsOn());
    ASSERT_TRUE(RunUntil([&] { return !popup->_likeToggle->IsOn(); }));
    EXPECT_EQ(Read(record->Id())["isMyFavorite"], false);
}

TEST_F(SkyboxPreviewPopupTest, APanoramaThatFailedToDownloadIsAskedForAgainAtTheNextOpening) {
    WaitReady();
    support::FaultProxy proxy(service->Port());
    auto record = Record([&](nlohmann::json& j) {
        // Just the panorama's address is moved to the proxy, by swapping the service's base
        // address for the proxy's and keeping the path. The depth map still comes straight from
        // the service, so it arrives during the first opening.
        std::string address = j["file_url"];
        j["file_url"] = proxy.BaseUrl() + address.substr(service->BaseUrl().size());
    });
    proxy.Add({"GET", "/files/", support::Fault::Answer(500), -1});
    engine::LogCapture log;
    popup->ShowPreviewPopup(record);
    auto& cache = SkyboxPreviewPopup::ImageCache();
    // Waits for the entry to stop loading, whether or not it got a picture; WaitForPanorama would
    // time out here because the panorama does not come.
    ASSERT_TRUE(RunUntil([&] {
        auto found = cache.find(record->ObfuscatedId());
        return found != cache.end() && !found->second.loading;
    }));
    EXPECT_FALSE(cache[record->ObfuscatedId()].panorama);
    EXPECT_GT(log.Count(engine::LogLevel::Error), 0u);
    harness->Click("CloseButton");

    proxy.ClearRules();  // the service is reachable again
    popup->ShowPreviewPopup(record);
    WaitForPanorama(record->ObfuscatedId());
    EXPECT_TRUE(popup->_depthPreviewImage->Texture()) << "the depth map, which came the first time, is kept";
}

TEST_F(SkyboxPreviewPopupTest, ALateLikeAnswerLeavesTheRecordShownSinceAlone) {
    WaitReady();
    support::FaultProxy proxy(service->Port());
    // The shared client is cleared before the configuration is pointed at the proxy, so that the
    // like sent by the popup passes through it and can be held there.
    vellacor::VellacorSkyboxGenerator::SetVellacorClient(nullptr);
    Generator::SetConfiguration(vellacor::VellacorConfiguration(Key(), proxy.BaseUrl()));
    auto first = Record();
    auto second = Record();
    popup->ShowPreviewPopup(first);
    WaitForPanorama(first->ObfuscatedId());
    harness->Step(2);
    proxy.Add({"POST", "/api/v1/imagine/favorite/", support::Fault::Stall(4), 1});
    harness->Click("LikeToggle");  // likes the first; its answer is held
    // Polled with a zero timeout inside RunUntil, so that frames keep running while the request
    // makes its way to the proxy; a blocking wait would stop the loop.
    ASSERT_TRUE(RunUntil([&] { return proxy.WaitForStalls(1, std::chrono::milliseconds(0)); }));
    popup->ShowPreviewPopup(second);
    ASSERT_FALSE(popup->_likeToggle->IsOn());
    proxy.Release();
    // Shows that the first record's like did reach the service, so the check at the end is not
    // passing merely because nothing was sent.
    ASSERT_TRUE(RunUntil([&] { return Read(first->Id())["isMyFavorite"] == true; }));
    // The held answer ("liked") arrives while the second record, not liked, is on show.
    RunUntil([&] { return popup->_likeToggle->IsOn(); }, std::chrono::milliseconds(1500));
    EXPECT_FALSE(popup->_likeToggle->IsOn());
}

}  // namespace
