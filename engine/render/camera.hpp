#pragma once
// The eye of a scene: where its object stands and looks (the Transform, +Z forward), a vertical
// field of view and clip planes, and what fills the background. The device draws the scene from
// it; the component itself has no GL in it.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/render/color.hpp"

namespace engine {

enum class CameraClearFlags { Skybox, SolidColor };

class Camera : public Component {
public:
    float FieldOfView() const { return fieldOfView_; }  // vertical, degrees
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float NearClipPlane() const { return near_; }
    void SetNearClipPlane(float distance) { near_ = distance; }
    float FarClipPlane() const { return far_; }
    void SetFarClipPlane(float distance) { far_ = distance; }
    CameraClearFlags ClearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
    const Color& BackgroundColor() const { return background_; }
    void SetBackgroundColor(const Color& color) { background_ = color; }

    // World to camera space (x right, y up, z forward).
    glm::mat4 WorldToCameraMatrix() const;
    // Camera space to OpenGL clip space for a viewport of `aspect` = width / height.
    glm::mat4 ProjectionMatrix(float aspect) const;

private:
    float fieldOfView_ = 60.0f;
    float near_ = 0.01f;
    float far_ = 1000.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 1.0f};
};

}  // namespace engine
