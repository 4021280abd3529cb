/*
 * Turns pointer input and elapsed time into a target yaw, pitch and zoom, and eases the transform
 * towards them frame by frame. Update runs StepState and StepZoom first to move the targets, then
 * blends the rotation, and last places the camera along its new forward direction. SetMode leaves
 * the easing to Update, while LookAt and the reset methods write the transform directly. Waiting
 * leads to auto-panning or a drag, and releasing the button leads back to waiting.
 */
#include "sdk/ui/vella_demo_camera.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"

namespace vellacor {
namespace {
glm::quat EulerRotation(float pitch, float yaw) { return engine::EulerToQuaternion(glm::vec3(pitch, yaw, 0.0f)); }
}  // namespace

void VellaDemoCamera::Awake() {
    glm::vec3 euler = Transform().EulerAngles();  // each in [0, 360)
    _pitch = euler.x;
    _yaw = euler.y;
    // Stored as (pitch, yaw), the order ResetRotation reads. A starting pitch of -10 degrees is
    // kept as 350, which is the same rotation.
    _initialRotation = glm::vec2(_pitch, _yaw);
}

void VellaDemoCamera::SetMode(Mode mode) {
    _mode = mode;
    switch (mode) {
        case Mode::MeshCreator: _zoom = _meshCreatorZoomDefault; break;
        case Mode::CenterOrbit: _zoom = _sphereOrbitZoomDefault; break;
        case Mode::SkyboxDefault: _zoom = _zoomDefault; break;
    }
}

void VellaDemoCamera::ResetRotation() {
    _pitch = _initialRotation.x;
    _yaw = _initialRotation.y;
    Transform().SetRotation(EulerRotation(_pitch, _yaw));
}

void VellaDemoCamera::ResetView() {
    ResetRotation();
    _zoom = _zoomDefault;
    glm::vec3 centre = _skyboxSphere ? _skyboxSphere->Position() : glm::vec3(0.0f);
    Transform().SetPosition(centre + Transform().Forward() * _zoom);
}

void VellaDemoCamera::LookAt(float yaw, float pitch, std::optional<float> zoom) {
    _yaw = yaw;
    _pitch = pitch;
    if (zoom) _zoom = *zoom;
    // With the smoothed zoom equal to the target, Update has no zoom left to ease. The state is
    // untouched, so a running auto-pan still advances yaw and sets pitch back to 0.
    _previousZoom = _zoom;
    Transform().SetRotation(EulerRotation(_pitch, _yaw));
    glm::vec3 centre = _skyboxSphere ? _skyboxSphere->Position() : glm::vec3(0.0f);
    Transform().SetPosition(centre + Transform().Forward() * _zoom);
}

bool VellaDemoCamera::IsPointerOverUi(glm::vec2 pointer) const {
    if (_rectTransform) return !_rectTransform->ContainsScreenPoint(pointer);
    // Ray cast at this frame's pointer rather than asking for the event system's last pointer:
    // the event system may update after this camera, and a touch lands without hovering first.
    const engine::EventSystem* events = engine::EventSystem::Current();
    return events && events->IsPointerOver(pointer);
}

bool VellaDemoCamera::IsPointerInView(glm::vec2 pointer) const {
    if (_rectTransform) return _rectTransform->ContainsScreenPoint(pointer);
    return pointer.x >= 0.0f && pointer.y >= 0.0f && pointer.x < float(engine::Input::ScreenWidth()) &&
           pointer.y < float(engine::Input::ScreenHeight());
}

void VellaDemoCamera::StepState(glm::vec2 pointer) {
    // The button first: the over-UI test may ray cast through every canvas.
    auto pressedInView = [&] { return engine::Input::GetMouseButtonDown(0) && !IsPointerOverUi(pointer); };
    switch (_state) {
        case State::WaitingToAutoPan:
            if (pressedInView()) {
                _state = State::ManuallyMoving;
                // The first drag step measures from the press, so the view does not jump by the
                // distance from an older position.
                _mousePosition = engine::Input::MousePosition();
            } else if (_autoPan) {
                if (engine::Time::TimeSinceSceneLoad() - _autoPanTimeStart > _autoPanDelay) _state = State::AutoPanning;
            } else {
                // With a start of 0, the delay counts from scene load once auto-pan is turned on,
                // so panning may begin at the next step.
                _autoPanTimeStart = 0.0f;
            }
            break;
        case State::AutoPanning:
            if (!_autoPan || pressedInView()) {
                _state = State::ManuallyMoving;
                _mousePosition = engine::Input::MousePosition();
                break;
            }
            _yaw += _autoPanSpeed * engine::Time::DeltaTime();
            _pitch = 0.0f;
            break;
        case State::ManuallyMoving: {
            // Only the press was tested against the UI, so a drag continues over it until release.
            // When auto-pan was switched off with no button held, this also returns to waiting.
            if (!engine::Input::GetMouseButton(0)) {
                _state = State::WaitingToAutoPan;
                _autoPanTimeStart = engine::Time::TimeSinceSceneLoad();
                break;
            }
            glm::vec3 now = engine::Input::MousePosition();
            glm::vec2 d(now.x - _mousePosition.x, now.y - _mousePosition.y);
            _mousePosition = now;
            if (_mode == Mode::CenterOrbit) d = -d;
            // At the default speed of 80, k is 0.08: d.x = 100 lowers yaw by 8 degrees, or raises
            // it by 8 in CenterOrbit.
            float k = _manualPanSpeed * 0.001f;
            _yaw -= d.x * k;
            _pitch += d.y * k;
            break;
        }
    }
}

void VellaDemoCamera::StepZoom(glm::vec2 pointer) {
    float scroll = engine::Input::MouseScrollDelta().y;
    if (scroll == 0.0f || IsPointerOverUi(pointer) || !IsPointerInView(pointer)) return;
    float upper = _mode == Mode::CenterOrbit ? _sphereOrbitZoomMax : _zoomMax;
    float zoom = _zoom + scroll * _zoomSpeed * 0.001f;
    // The lower bound is tested first (the settings do not keep the bounds ordered).
    if (zoom < _zoomMin) {
        zoom = _zoomMin;
    } else if (zoom > upper) {
        zoom = upper;
    }
    _zoom = zoom;
}

void VellaDemoCamera::Update() {
    glm::vec2 pointer(engine::Input::MousePosition());
    StepState(pointer);
    StepZoom(pointer);

    float dt = engine::Time::DeltaTime();
    // At the default 5 per second, a 0.02 s frame covers a tenth of the remaining way. The clamp
    // stops frames longer than 0.2 s from overshooting.
    float t = std::clamp(_smooth * dt, 0.0f, 1.0f);
    auto& transform = Transform();
    transform.SetRotation(glm::slerp(transform.Rotation(), EulerRotation(_pitch, _yaw), t));

    _previousZoom += (_zoom - _previousZoom) * t;
    if (!_skyboxSphere) {
        if (!_reportedMissingSphere) engine::Log::Error("VellaDemoCamera: no skybox sphere is set");
        _reportedMissingSphere = true;
        return;
    }
    // Forward() must be read after the rotation is set. A zoom of -1 puts the camera one unit
    // behind the centre, facing it.
    transform.SetPosition(_skyboxSphere->Position() + _previousZoom * transform.Forward());
}

}  // namespace vellacor
