#pragma once
// The camera of the generator scene. It looks around from the centre of the skybox sphere, turns
// slowly by itself after the user has left it alone for a while, follows drags of the primary
// pointer button and zooms with the scroll wheel, and moves between three framings: inside the
// sky, orbiting the preview spheres, and facing the depth mesh being edited. It only moves and
// rotates its own transform; it has no keyboard, pinch or field-of-view handling.
//
// The zoom is a signed distance along the camera's own forward direction from the sphere's
// centre: 0 at the centre, negative behind it (facing the centre from outside).

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor {

class VellaDemoCamera : public engine::Component {
public:
    enum class Mode : std::int32_t { SkyboxDefault = 0, CenterOrbit = 1, MeshCreator = 2 };
    enum class State : std::int32_t { WaitingToAutoPan = 0, AutoPanning = 1, ManuallyMoving = 2 };

    // Stores the mode and aims the zoom at that mode's default (reached smoothly); any other
    // value changes only the mode.
    void SetMode(Mode mode);
    // Target rotation back to the rotation the camera had when it was created, applied at once.
    void ResetRotation();
    // ResetRotation(), zoom target back to ZoomDefault() and the camera placed there at once; the
    // smoothed zoom is left as it was, so the next frames move from it again.
    void ResetView();
    // Aims the camera at once, without the smoothing a drag gets (scripts, pictures): yaw and
    // pitch in degrees (positive pitch looks down), and the zoom when given.
    void LookAt(float yaw, float pitch, std::optional<float> zoom = std::nullopt);

    // --- settings ---
    // The centre the camera is placed around (required).
    const engine::Ref<engine::Transform>& SkyboxSphere() const { return _skyboxSphere; }
    void SetSkyboxSphere(engine::Ref<engine::Transform> sphere) { _skyboxSphere = std::move(sphere); }
    // The screen area of this camera's view (optional): outside it the pointer counts as over UI.
    const engine::Ref<engine::RectTransform>& RectTransform() const { return _rectTransform; }
    void SetRectTransform(engine::Ref<engine::RectTransform> rect) { _rectTransform = std::move(rect); }
    bool AutoPan() const { return _autoPan; }
    void SetAutoPan(bool value) { _autoPan = value; }
    float AutoPanSpeed() const { return _autoPanSpeed; }  // degrees per second
    void SetAutoPanSpeed(float value) { _autoPanSpeed = value; }
    float AutoPanDelay() const { return _autoPanDelay; }  // seconds
    void SetAutoPanDelay(float value) { _autoPanDelay = value; }
    float ManualPanSpeed() const { return _manualPanSpeed; }  // x 0.001 degrees per pixel
    void SetManualPanSpeed(float value) { _manualPanSpeed = value; }
    float ZoomDefault() const { return _zoomDefault; }
    void SetZoomDefault(float value) { _zoomDefault = value; }
    float SphereOrbitZoomDefault() const { return _sphereOrbitZoomDefault; }
    void SetSphereOrbitZoomDefault(float value) { _sphereOrbitZoomDefault = value; }
    float MeshCreatorZoomDefault() const { return _meshCreatorZoomDefault; }
    void SetMeshCreatorZoomDefault(float value) { _meshCreatorZoomDefault = value; }
    float ZoomSpeed() const { return _zoomSpeed; }  // x 0.001 units per scroll step
    void SetZoomSpeed(float value) { _zoomSpeed = value; }
    float ZoomMax() const { return _zoomMax; }
    void SetZoomMax(float value) { _zoomMax = value; }
    float ZoomMin() const { return _zoomMin; }
    void SetZoomMin(float value) { _zoomMin = value; }
    float SphereOrbitZoomMax() const { return _sphereOrbitZoomMax; }
    void SetSphereOrbitZoomMax(float value) { _sphereOrbitZoomMax = value; }
    float Smooth() const { return _smooth; }  // per second
    void SetSmooth(float value) { _smooth = value; }

    // --- run-time state, read-only ---
    Mode GetMode() const { return _mode; }
    State GetState() const { return _state; }
    float Yaw() const { return _yaw; }      // target, degrees
    float Pitch() const { return _pitch; }  // target, degrees
    float Zoom() const { return _zoom; }    // target
    float PreviousZoom() const { return _previousZoom; }  // smoothed, applied

protected:
    void Awake() override;
    void Update() override;

private:
    bool IsPointerOverUi(glm::vec2 pointer) const;
    bool IsPointerInView(glm::vec2 pointer) const;
    void StepState(glm::vec2 pointer);
    void StepZoom(glm::vec2 pointer);

    engine::Ref<engine::Transform> _skyboxSphere;
    engine::Ref<engine::RectTransform> _rectTransform;
    bool _autoPan = true;
    float _autoPanSpeed = 10.0f;
    float _autoPanDelay = 5.0f;
    float _manualPanSpeed = 80.0f;
    float _zoomDefault = 0.0f;
    float _sphereOrbitZoomDefault = -1.0f;
    float _meshCreatorZoomDefault = -0.5f;
    float _zoomSpeed = 120.0f;
    float _zoomMax = 2.0f;
    float _zoomMin = -2.0f;
    float _sphereOrbitZoomMax = -2.0f;
    float _smooth = 5.0f;

    glm::vec2 _initialRotation{0.0f};  // (pitch, yaw)
    glm::vec3 _mousePosition{0.0f};
    float _yaw = 0.0f;
    float _pitch = 0.0f;
    float _zoom = 0.0f;
    State _state = State::WaitingToAutoPan;
    float _autoPanTimeStart = 0.0f;
    float _previousZoom = 0.0f;
    Mode _mode = Mode::SkyboxDefault;
    bool _reportedMissingSphere = false;
};

}  // namespace vellacor
