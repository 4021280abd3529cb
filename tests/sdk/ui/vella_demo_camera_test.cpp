// The demo camera frame by frame with injected pointer input and a driven clock: idle auto-pan,
// drags and the over-UI test, scroll zoom and its clamps, modes, smoothing and the resets.

#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"
#include "sdk/ui/vella_demo_camera.hpp"

namespace {
using engine::Input;
using vellacor::VellaDemoCamera;
using Mode = VellaDemoCamera::Mode;
using State = VellaDemoCamera::State;

// Frames of 1/8 s: scene times add up exactly in binary floating point.
constexpr float kFrame = 0.125f;

// A camera and a sphere in an empty scene, with time, input and the update loop driven by hand.
// Nothing advances between calls to `Frame`, so tests can name the exact frame on which a state
// changes.
class DemoCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        Input::Reset();
        Input::SetScreen(1280, 720, 96);
        sphere = engine::GameObject::Create("Sphere");
        // Away from the origin, so that a position computed without the sphere's centre would show
        // up in the zoom tests.
        sphere->Transform().SetPosition({1, 2, 3});
        cameraObject = engine::GameObject::Create("Camera");
        // Set before the component is added: the camera takes its starting pitch 20 and yaw 30
        // from the transform, and ResetRotation goes back to them.
        cameraObject->Transform().SetEulerAngles({20, 30, 0});
        camera = cameraObject->AddComponent<VellaDemoCamera>();
        camera->SetSkyboxSphere(engine::RefTo(sphere->Transform()));
    }
    // Also called from inside a test body, so it has to bear being run twice in a row.
    void TearDown() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        Input::Reset();
    }

    // One frame moves the clock and the input first and then runs the start and update passes, so
    // the camera reads this frame's values and a component added since the last frame is started
    // before its update.
    static void Frame(int count = 1) {
        for (int i = 0; i < count; ++i) {
            engine::Time::BeginFrame(kFrame);
            Input::BeginFrame(kFrame);
            engine::PlayerLoop::RunStart();
            engine::PlayerLoop::RunUpdate();
        }
    }
    // Presses at `from`, moves to `to` over one frame each, keeps holding.
    static void Drag(glm::vec2 from, glm::vec2 to) {
        Input::InjectMouseButton(0, true, from);
        // The press gets a frame of its own, so the drag begins at `from` and the whole distance
        // to `to` counts as movement in the next frame.
        Frame();
        Input::InjectMousePosition(to);
        Frame();
    }
    // A screen rectangle of the camera's view: x 100..300, y 100..200.
    engine::Ref<engine::RectTransform> ViewRect() {
        auto object = engine::GameObject::Create("View");
        auto rect = object->AddComponent<engine::RectTransform>();
        // Anchors and pivot all sit at {0, 0}, so the anchored position is the corner of the
        // rectangle and adding the size gives the far edges: 100 + 200 = 300 and 100 + 100 = 200.
        rect->SetAnchors({0, 0}, {0, 0});
        rect->SetPivot({0, 0});
        rect->SetAnchoredPosition({100, 100});
        rect->SetSizeDelta({200, 100});
        return rect;
    }

    engine::Ref<engine::GameObject> sphere;
    engine::Ref<engine::GameObject> cameraObject;
    engine::Ref<VellaDemoCamera> camera;
};

TEST_F(DemoCameraTest, LeftAloneItStartsTurningAfterFiveSecondsAndLevelsThePitch) {
    EXPECT_FLOAT_EQ(camera->Pitch(), 20.0f);
    EXPECT_FLOAT_EQ(camera->Yaw(), 30.0f);
    // 40 * 0.125 is exactly 5.0, and the delay has to be exceeded, not just reached.
    Frame(40);  // scene time 5.0: not yet past the delay
    EXPECT_EQ(camera->GetState(), State::WaitingToAutoPan);
    EXPECT_FLOAT_EQ(camera->Yaw(), 30.0f);
    Frame();  // 5.125
    EXPECT_EQ(camera->GetState(), State::AutoPanning);
    // Eight frames take the yaw from 30 to 40, while the pitch comes down from 20 to 0 within the
    // same second.
    Frame(8);  // one second of panning
    EXPECT_FLOAT_EQ(camera->Yaw(), 40.0f);
    EXPECT_FLOAT_EQ(camera->Pitch(), 0.0f);
    // Pitch and Yaw report the target, which the transform follows with a lag. Five more seconds
    // let it settle; the yaw keeps moving, so its tolerance below is wider than the one for the
    // pitch.
    Frame(40);
    glm::vec3 euler = cameraObject->Transform().EulerAngles();
    EXPECT_NEAR(euler.x, 0.0f, 0.05f) << "the view levels out through the smoothing";
    EXPECT_NEAR(euler.y, camera->Yaw(), 1.0f);
}

TEST_F(DemoCameraTest, TheIdleClockIsTheScenesSoACameraOfANewlyLoadedSceneWaitsTheFullDelay) {
    // If the delay were measured from the start of play, the new camera would be past it on its
    // very first frame.
    Frame(80);  // ten seconds of play before the load
    engine::Ref<VellaDemoCamera> next;
    engine::SceneManager::RegisterScene("Next", [&](engine::Scene&) {
        auto object = engine::GameObject::Create("Camera");
        next = object->AddComponent<VellaDemoCamera>();
        next->SetSkyboxSphere(engine::RefTo(object->Transform()));
    });
    engine::SceneManager::LoadScene("Next");
    // LoadScene leaves the load pending. Processing it here runs the registered builder, which
    // sets `next`.
    engine::SceneManager::ProcessPendingLoad();
    ASSERT_TRUE(next);
    Frame(40);  // five seconds in the new scene: not yet past the delay
    EXPECT_EQ(next->GetState(), State::WaitingToAutoPan);
    Frame();
    EXPECT_EQ(next->GetState(), State::AutoPanning);
}

TEST_F(DemoCameraTest, DraggingTurnsByEightDegreesPerHundredPixelsInvertedInCenterOrbit) {
    struct Case {
        Mode mode;
        float yawChange;
        float pitchChange;
    };
    for (Case c : {Case{Mode::SkyboxDefault, -8.0f, 4.0f}, Case{Mode::CenterOrbit, 8.0f, -4.0f},
                   Case{Mode::MeshCreator, -8.0f, 4.0f}}) {
        // The test framework has already run SetUp once. Running it again for each mode, with the
        // TearDown at the end of the loop, gives every case the same starting angles and no
        // leftover input.
        SetUp();
        camera->SetMode(c.mode);
        Frame();
        float yaw = camera->Yaw(), pitch = camera->Pitch();
        // The pointer moves by (100, 50). At 0.08 degrees per pixel that is 8 degrees of yaw and 4
        // of pitch, and the mode decides the signs.
        Drag({400, 300}, {500, 350});
        EXPECT_EQ(camera->GetState(), State::ManuallyMoving);
        EXPECT_FLOAT_EQ(camera->Yaw() - yaw, c.yawChange) << "mode " << int(c.mode);
        EXPECT_FLOAT_EQ(camera->Pitch() - pitch, c.pitchChange) << "mode " << int(c.mode);
        Input::InjectMouseButton(0, false, {500, 350});
        Frame();
        EXPECT_EQ(camera->GetState(), State::WaitingToAutoPan);
        TearDown();
    }
}

TEST_F(DemoCameraTest, ReleasingRestartsTheIdleClock) {
    // One second passes before the drag, so a clock that was not restarted would run out well
    // before the 40 frames after the release are over.
    Frame(8);
    Drag({10, 10}, {20, 10});
    Input::InjectMouseButton(0, false, {20, 10});
    Frame();  // released at scene time 1.25
    Frame(40);  // 6.25: 5.0 since the release, not past it
    EXPECT_EQ(camera->GetState(), State::WaitingToAutoPan);
    // The 41st frame after the release is the first one past the delay.
    Frame();
    EXPECT_EQ(camera->GetState(), State::AutoPanning);
}

TEST_F(DemoCameraTest, APressOverTheUiNeitherDragsNorStopsAutoPanButADragMayCrossIt) {
    camera->SetRectTransform(ViewRect());
    // 41 frames are 5.125 s, just past the delay, so the camera is already panning when the press
    // comes.
    Frame(41);
    ASSERT_EQ(camera->GetState(), State::AutoPanning);
    Input::InjectMouseButton(0, true, {50, 50});  // outside the view: over UI
    Frame();
    EXPECT_EQ(camera->GetState(), State::AutoPanning);
    Input::InjectMouseButton(0, false, {50, 50});
    Frame();

    Input::InjectMouseButton(0, true, {150, 150});  // inside
    // A press inside the rectangle ends the panning at once, before the pointer has moved.
    Frame();
    EXPECT_EQ(camera->GetState(), State::ManuallyMoving);
    float yaw = camera->Yaw();
    // The rectangle is tested when the button goes down and not during the drag. From x 150 to 400
    // is 250 pixels, which at 0.08 degrees each gives the -20 expected below.
    Input::InjectMousePosition({400, 150});  // far outside the view: the drag goes on
    Frame();
    EXPECT_EQ(camera->GetState(), State::ManuallyMoving);
    EXPECT_FLOAT_EQ(camera->Yaw() - yaw, -20.0f);
}

// Without a view rectangle the event system decides. The camera updates before the event system
// here (it was created first), so the test must hold for the pointer of this frame, not the one
// the event system saw last frame: a touch lands anywhere without hovering there first.
TEST_F(DemoCameraTest, WithoutAViewRectangleAPressOnAControlDoesNotDrag) {
    // The UI layout takes its size from Screen, which is separate from the size given to Input in
    // SetUp.
    engine::Screen::SetSize(1280, 720);
    auto events = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto canvas = engine::UiFactory::CreateCanvas("Canvas");
    auto panel = engine::UiFactory::CreatePanel("Panel", canvas->GameObject(), {200, 200}, engine::Color::White());
    // With anchors, pivot and position at {0, 0} the panel covers 0 to 200 on both axes: {100,
    // 100} lies on it and {600, 600} does not.
    panel->Rect().SetAnchors({0, 0}, {0, 0});
    panel->Rect().SetPivot({0, 0});
    panel->Rect().SetAnchoredPosition({0, 0});
    // The camera reads Input and the event system gets its own pointer frame, so both must be fed
    // the same position and button state before the frame runs.
    auto frameAt = [&](glm::vec2 position, bool held) {
        Input::InjectMouseButton(0, held, position);
        engine::PointerFrame pointer;
        pointer.position = position;
        pointer.primaryHeld = held;
        events->FeedInput(pointer);
        Frame();
    };
    frameAt({600, 600}, false);
    frameAt({100, 100}, true);  // pressed on the panel
    EXPECT_EQ(camera->GetState(), State::WaitingToAutoPan);
    frameAt({100, 100}, false);
    // The pointer jumps and presses within one frame. An answer left over from the last frame
    // would still say "over the panel" and block this drag.
    frameAt({600, 600}, true);  // pressed in the sky, where the pointer last was over the panel
    EXPECT_EQ(camera->GetState(), State::ManuallyMoving);
    frameAt({600, 600}, false);
    // The fixture's TearDown does not reset Screen, so the size set above is taken back here.
    engine::Screen::Reset();
}

TEST_F(DemoCameraTest, ScrollZoomStepsAndClamps) {
    Input::InjectScroll({0, 1});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), 0.12f);
    // Scrolls injected before a frame add up: 0.12 + 30 * 0.12 would be 3.72, which is clamped to
    // 2.
    for (int i = 0; i < 30; ++i) Input::InjectScroll({0, 1});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), 2.0f);
    Input::InjectScroll({0, -100});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), -2.0f);

    // Outside the screen (no view rectangle) the wheel does nothing.
    Input::InjectMousePosition({-5, 100});
    // Accepted, these three steps would raise the zoom from -2 to -1.64, so the unchanged value
    // shows that they were dropped.
    Input::InjectScroll({0, 3});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), -2.0f);

    // In CenterOrbit the default range is the single value -2.
    Input::InjectMousePosition({640, 360});
    camera->SetMode(Mode::CenterOrbit);
    // Setting the mode puts the zoom at -1, outside the range of the wheel; the clamp is applied
    // by the next scroll and not by SetMode.
    EXPECT_FLOAT_EQ(camera->Zoom(), -1.0f);
    // One step down gives -1.12, which the range of the single value pulls to -2.
    Input::InjectScroll({0, -1});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), -2.0f);
    camera->SetMode(Mode::CenterOrbit);
    // A step up from -1 gives -0.88 and still ends at -2, so the direction of the wheel makes no
    // difference here.
    Input::InjectScroll({0, 1});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), -2.0f);
}

TEST_F(DemoCameraTest, ScrollOutsideTheViewRectangleIsIgnored) {
    camera->SetRectTransform(ViewRect());
    // On the screen but outside the rectangle: once a view rectangle is set, it decides and not
    // the screen.
    Input::InjectMousePosition({50, 50});
    Input::InjectScroll({0, 1});
    Frame();
    EXPECT_FLOAT_EQ(camera->Zoom(), 0.0f);
    Input::InjectMousePosition({150, 150});
    Input::InjectScroll({0, 1});
    Frame();
    // One step and not two, so the ignored scroll was not saved up for later.
    EXPECT_FLOAT_EQ(camera->Zoom(), 0.12f);
}

TEST_F(DemoCameraTest, AutoPanOffPinsTheIdleClockAtZero) {
    camera->SetAutoPan(false);
    // Twice the delay passes, yet the state does not change while auto-pan is off.
    Frame(80);  // 10 s
    EXPECT_EQ(camera->GetState(), State::WaitingToAutoPan);
    camera->SetAutoPan(true);
    Frame();
    EXPECT_EQ(camera->GetState(), State::AutoPanning) << "scene time is already past the delay";

    // Turned off in the middle of panning, the camera goes to ManuallyMoving on the next frame
    // although no button is held.
    camera->SetAutoPan(false);
    Frame();
    EXPECT_EQ(camera->GetState(), State::ManuallyMoving) << "switching auto-pan off ends panning";
}

TEST_F(DemoCameraTest, ModesSetTheirZoomDefaultsAndTheZoomIsSmoothed) {
    struct Case {
        Mode mode;
        float zoom;
    };
    // SkyboxDefault comes last so that the zoom is 0 when the unknown mode is set below.
    for (Case c : {Case{Mode::MeshCreator, -0.5f}, Case{Mode::CenterOrbit, -1.0f}, Case{Mode::SkyboxDefault, 0.0f}}) {
        camera->SetMode(c.mode);
        EXPECT_EQ(camera->GetMode(), c.mode);
        EXPECT_FLOAT_EQ(camera->Zoom(), c.zoom);
    }
    camera->SetMode(Mode(7));
    EXPECT_EQ(camera->GetMode(), Mode(7));
    EXPECT_FLOAT_EQ(camera->Zoom(), 0.0f) << "an unknown mode leaves the zoom";

    camera->SetMode(Mode::CenterOrbit);
    // The smoothed zoom starts at 0 and covers 0.625 of the way to -1 in this frame, which gives
    // -0.625.
    Frame();  // smoothing factor 5 * 1/8
    EXPECT_FLOAT_EQ(camera->PreviousZoom(), -1.0f * 0.625f);
    // The camera sits on the line through the sphere's centre along its view direction, at the
    // smoothed zoom and not at the target. A negative zoom puts it behind the centre.
    glm::vec3 expected = glm::vec3(1, 2, 3) + camera->PreviousZoom() * cameraObject->Transform().Forward();
    glm::vec3 position = cameraObject->Transform().Position();
    EXPECT_NEAR(glm::distance(position, expected), 0.0f, 1e-5f);
}

TEST_F(DemoCameraTest, ResetRotationIsImmediateAndResetViewPlacesTheCameraAtOnce) {
    // Turns the view by -24 degrees of yaw and 16 of pitch, to a target of yaw 6 and pitch 36, so
    // the reset has something to undo.
    Drag({0, 0}, {300, 200});
    Input::InjectMouseButton(0, false, {300, 200});
    Frame(4);
    camera->ResetRotation();
    EXPECT_FLOAT_EQ(camera->Yaw(), 30.0f);
    EXPECT_FLOAT_EQ(camera->Pitch(), 20.0f);
    // Read without a frame in between: the transform itself has to be reset, not just the target
    // the smoothing follows.
    glm::vec3 euler = cameraObject->Transform().EulerAngles();
    EXPECT_NEAR(euler.x, 20.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 30.0f, 1e-3f);

    camera->SetMode(Mode::MeshCreator);
    Frame(3);
    float smoothed = camera->PreviousZoom();
    // After three frames the smoothed zoom is near -0.47. It must be clearly different from the
    // new default of 0.5, or the checks below could not tell the two apart.
    ASSERT_LT(smoothed, -0.1f);
    camera->SetZoomDefault(0.5f);
    camera->ResetView();
    EXPECT_FLOAT_EQ(camera->Zoom(), 0.5f);
    EXPECT_FLOAT_EQ(camera->PreviousZoom(), smoothed) << "the smoothed zoom is left alone";
    // ResetView places the camera with the zoom itself, 0.5, although the smoothed value is still
    // negative.
    glm::vec3 expected = glm::vec3(1, 2, 3) + 0.5f * cameraObject->Transform().Forward();
    EXPECT_NEAR(glm::distance(cameraObject->Transform().Position(), expected), 0.0f, 1e-5f);
}

}  // namespace

// Does not use the fixture, so it resets the process-wide state itself at the start and clears the
// scene and the input again at the end.
TEST(DemoCameraLookTest, LookAtAimsAndPlacesTheCameraAtOnceAndTheNextFramesKeepIt) {
    engine::SceneManager::Reset();
    engine::Time::Reset();
    Input::Reset();
    Input::SetScreen(1280, 720, 96);
    auto sphere = engine::GameObject::Create("Sphere");
    sphere->Transform().SetPosition({1, 2, 3});
    auto object = engine::GameObject::Create("Camera");
    auto camera = object->AddComponent<VellaDemoCamera>();
    camera->SetSkyboxSphere(engine::RefTo(sphere->Transform()));
    // Keeps idle panning out of the check that the view stays put.
    camera->SetAutoPan(false);
    // Looking east (yaw 90) from 2 behind the sphere's centre: the camera stands west of it.
    camera->LookAt(90, 0, -2.0f);
    // The first pass checks before any frame has run, so the aim must take effect inside LookAt.
    // The later passes show that smoothing does not pull the view back to an earlier angle or
    // zoom.
    for (int frame = 0; frame < 3; ++frame) {
        glm::vec3 forward = object->Transform().Forward();
        EXPECT_NEAR(forward.x, 1.0f, 1e-4f) << "frame " << frame;
        // The centre (1, 2, 3) plus -2 times the forward vector (1, 0, 0) is (-1, 2, 3).
        EXPECT_NEAR(glm::distance(object->Transform().Position(), glm::vec3(-1, 2, 3)), 0.0f, 1e-4f) << frame;
        engine::Time::BeginFrame(kFrame);
        Input::BeginFrame(kFrame);
        engine::PlayerLoop::RunStart();
        engine::PlayerLoop::RunUpdate();
    }
    camera->LookAt(0, -90);  // straight up, the zoom kept
    EXPECT_NEAR(object->Transform().Forward().y, 1.0f, 1e-4f);
    // The call above gives no zoom, so the -2 from the first LookAt has to survive.
    EXPECT_FLOAT_EQ(camera->Zoom(), -2.0f);
    engine::SceneManager::Reset();
    Input::Reset();
}
