#pragma once
// The first-person look camera: a finger dragged on the screen turns the body left and right and
// tips the camera up and down (up to 90 degrees either way). A touch that begins over the
// joystick's corner of the screen (the lower-left 40 % x 40 %, measured once at start) never
// turns the camera, and only the first finger is read.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/rect.hpp"

namespace game {

class CameraController : public engine::Component {
public:
    static constexpr float kJoystickAreaFraction = 0.4f;
    static constexpr float kPitchLimit = 90.0f;

    float sensitivityX = 2;
    float sensitivityY = 2;
    engine::Ref<engine::Transform> playerBody;

    float xRotation = 0;  // pitch, degrees
    bool isTouching = false;
    glm::vec2 touchStartPos{0};
    engine::Rect joystickArea;  // screen pixels, origin lower left

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
