// The first-person look camera, the follow camera and the car's orbit camera, driven by injected
// touches.

#include "engine/core/transform.hpp"
#include "engine/ui/event_system.hpp"
#include "game/world/camera_controller.hpp"
#include "game/world/camera_follow.hpp"
#include "game/world/car_camera.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {
using Phase = engine::Touch::Phase;

// Adds finger drags and a first-person rig to the world fixture. A touch is injected first, and
// the Frames() call after it lets the cameras read it.
class CamerasTest : public worldtest::WorldTest {
public:
    // A drag of one finger in `steps` frames.
    void Drag(glm::vec2 from, glm::vec2 to, int steps, int finger = 0) {
        // The press gets a Frames() of its own, because the cameras judge by the starting point
        // whether a drag is theirs.
        engine::Input::InjectTouch(finger, Phase::Began, from);
        Frames();
        for (int i = 1; i <= steps; ++i) {
            // The moves are evenly spaced and the last one lands on `to`: y from 300 to 6300 in 4
            // steps gives 1800, 3300, 4800 and 6300. With `steps` below 1 the finger would lift
            // without having moved.
            engine::Input::InjectTouch(finger, Phase::Moved, glm::mix(from, to, float(i) / float(steps)));
            Frames();
        }
        engine::Input::InjectTouch(finger, Phase::Ended, to);
        Frames();
    }

    void MakeLook() {
        body = engine::GameObject::Create("Player");
        // The eye is a child of the body, so yaw put on the body carries the camera round while
        // pitch stays on the eye.
        auto eye = engine::GameObject::Create("PlayerCamera", body);
        look = eye->AddComponent<game::CameraController>();
        look->playerBody = RefTo(body->Transform());
        Frames();
    }
    engine::Ref<engine::GameObject> body;
    engine::Ref<game::CameraController> look;
};

TEST_F(CamerasTest, LookDragTurnsTheBodyAndPitchesTheCameraWithinNinetyDegrees) {
    MakeLook();
    // 40 % of a 1280 x 720 screen: 1280 x 0.4 = 512 and 720 x 0.4 = 288.
    EXPECT_EQ(look->joystickArea, engine::Rect(0, 0, 512, 288));
    // 100 px right in one move: 100 x 2 x 1/60 degrees of yaw.
    Drag({700, 400}, {800, 400}, 1);
    EXPECT_NEAR(body->Transform().EulerAngles().y, 100 * 2 / 60.0f, 1e-3f);
    // Dragging up by far more than enough: pitch stops at -90 (looking up), then at +90.
    Drag({700, 300}, {700, 300 + 60 * 100}, 4);
    // At the yaw's rate 6000 px would be 200 degrees, 50 per move, so the limit is reached well
    // before the drag ends.
    EXPECT_FLOAT_EQ(look->xRotation, -90.0f);
    Drag({700, 6000}, {700, 6000 - 60 * 300}, 4);
    EXPECT_FLOAT_EQ(look->xRotation, 90.0f);
    // Positive pitch looks down: at +90 the forward vector is (0, -1, 0).
    EXPECT_NEAR(glm::dot(look->Transform().Forward(), glm::vec3(0, -1, 0)), 1.0f, 1e-4f);
}

TEST_F(CamerasTest, ADragThatBeginsOverTheJoystickNeverTurnsTheCamera) {
    MakeLook();
    // Begins just inside the lower-left 40 % x 40 % and leaves it.
    Drag({511, 287}, {1100, 700}, 5);
    EXPECT_FALSE(look->isTouching);
    // Already the first of the five moves, to about (629, 370), is outside the area, so a check of
    // the current position instead of the starting one would fail here.
    EXPECT_EQ(look->xRotation, 0.0f);
    EXPECT_EQ(body->Transform().Rotation(), glm::quat(1, 0, 0, 0));
    // The edge itself is outside: this one turns.
    Drag({512, 288}, {612, 288}, 1);
    // 100 px make about 3.3 degrees, well clear of the 1 degree asked for.
    EXPECT_GT(body->Transform().EulerAngles().y, 1.0f);
}

// The second finger moves 300 px outside the joystick area, which would be 10 degrees of yaw if it
// were read in place of the first.
TEST_F(CamerasTest, OnlyTheFirstFingerIsRead) {
    MakeLook();
    engine::Input::InjectTouch(0, Phase::Began, {100, 100});  // on the joystick
    engine::Input::InjectTouch(1, Phase::Began, {900, 400});
    Frames();
    engine::Input::InjectTouch(0, Phase::Stationary, {100, 100});
    engine::Input::InjectTouch(1, Phase::Moved, {1200, 400});
    Frames();
    EXPECT_FALSE(look->isTouching);
    EXPECT_EQ(body->Transform().Rotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(CamerasTest, FollowCameraKeepsItsWorldOffsetWhateverTheTargetTurns) {
    auto car = engine::GameObject::Create("Car");
    auto camera = engine::GameObject::Create("FollowCamera");
    camera->Transform().SetPosition({0, 3, -6});
    auto follow = camera->AddComponent<game::CameraFollow>();
    follow->carTransform = RefTo(car->Transform());
    Frames();
    // The car is still at the origin, so the camera's starting position is also its offset from
    // the car.
    EXPECT_EQ(follow->absoluteInitCameraPosition, glm::vec3(0, 3, -6));
    car->Transform().SetPosition({20, 0, 5});
    car->Transform().SetEulerAngles({0, 90, 0});
    Seconds(10);
    // (20, 0, 5) plus the offset (0, 3, -6). Had the offset turned with the car's 90 degrees, the
    // camera would be at (14, 3, 5).
    EXPECT_NEAR(glm::distance(camera->Transform().Position(), glm::vec3(20, 3, -1)), 0, 1e-3f);
    glm::vec3 towardsCar = glm::normalize(car->Transform().Position() - camera->Transform().Position());
    EXPECT_NEAR(glm::dot(camera->Transform().Forward(), towardsCar), 1.0f, 1e-4f);
}

TEST_F(CamerasTest, CarCameraStartsBehindOrbitsAndClampsItsPitch) {
    auto car = engine::GameObject::Create("Car");
    car->Transform().SetPosition({5, 0, 5});
    auto camera = engine::GameObject::Create("CarCam");
    auto orbit = camera->AddComponent<game::CarCamera>();
    orbit->car = RefTo(car->Transform());
    Frames();
    // The car stands at (5, 0, 5), so the camera starts 5 behind it along z and 2 above.
    EXPECT_NEAR(glm::distance(camera->Transform().Position(), glm::vec3(5, 2, 0)), 0, 1e-4f);

    // A tiny drag: both angles about 0, the camera moves to the +z side of the car.
    Drag({700, 400}, {700.01f, 400}, 1);
    EXPECT_NEAR(glm::distance(camera->Transform().Position(), glm::vec3(5, 2, 10)), 0, 1e-2f);
    Drag({700, 400}, {700, 400 - 60 * 100}, 4);  // dragging down lowers it to the limit
    // The limits are not symmetric: 80 one way, -40 the other. The drag back is three times as
    // long so that it can cross the whole 120 degrees between them.
    EXPECT_FLOAT_EQ(orbit->currentRotationY, 80.0f);
    Drag({700, 400}, {700, 400 + 60 * 300}, 4);
    EXPECT_FLOAT_EQ(orbit->currentRotationY, -40.0f);
}

TEST_F(CamerasTest, CarCameraIgnoresADragThatStartsOnAControl) {
    auto car = engine::GameObject::Create("Car");
    auto camera = engine::GameObject::Create("CarCam");
    auto orbit = camera->AddComponent<game::CarCamera>();
    orbit->car = RefTo(car->Transform());
    auto button = MakeButton("GasButton");
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    Frames();
    // Taken after the first frames, when the camera has already gone to its place behind the car;
    // an earlier reading would differ without any drag.
    glm::vec3 before = camera->Transform().Position();
    glm::vec2 onButton = button->GetComponent<engine::RectTransform>()->ScreenRect().Center();
    Drag(onButton, onButton + glm::vec2(400, 0), 4);
    EXPECT_FALSE(orbit->isTouching);
    EXPECT_EQ(camera->Transform().Position(), before);
}

// The release must clear the drag even though it happens over a control. If it were skipped there,
// the next press on the button would carry on the old drag and swing the camera.
TEST_F(CamerasTest, CarCameraForgetsADragThatEndedOnAControl) {
    auto car = engine::GameObject::Create("Car");
    auto camera = engine::GameObject::Create("CarCam");
    auto orbit = camera->AddComponent<game::CarCamera>();
    orbit->car = RefTo(car->Transform());
    auto button = MakeButton("GasButton");
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    Frames();
    glm::vec2 onButton = button->GetComponent<engine::RectTransform>()->ScreenRect().Center();
    Drag(onButton + glm::vec2(400, 0), onButton, 4);  // swings, then ends over the button
    EXPECT_FALSE(orbit->isTouching);
    // The first drag was allowed to swing the camera, so the reference position is read after it.
    glm::vec3 before = camera->Transform().Position();
    Drag(onButton, onButton + glm::vec2(400, 0), 4);
    EXPECT_FALSE(orbit->isTouching);
    EXPECT_EQ(camera->Transform().Position(), before);
}

}  // namespace
