/*
 * Turns a camera's settings into the viewport, view and projection a draw needs, and tells the
 * render world when a camera is enabled, disabled or changes depth.
 */
#include "engine/render/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/transform.hpp"
#include "engine/render/render_world.hpp"

namespace engine {

void Camera::SetDepth(float depth) {
    if (depth == depth_) return;
    depth_ = depth;
    RenderWorld::CameraOrderChanged();
}

PixelRect Camera::PixelRectOn(int width, int height) const {
    auto edge = [](float fraction, int size) {
        return std::clamp(int(std::lround(double(fraction) * size)), 0, size);
    };
    // Edges are rounded rather than sizes, so adjoining rects meet without gap or overlap: on a
    // width of 5, two halves give 0..3 and 3..5.
    int x0 = edge(rect_.x, width), y0 = edge(rect_.y, height);
    int x1 = edge(rect_.x + rect_.z, width), y1 = edge(rect_.y + rect_.w, height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

glm::mat4 Camera::WorldToCameraMatrix() const {
    const auto& transform = Transform();
    // The conjugate of a unit quaternion is its inverse. glm::translate multiplies on the right,
    // so a point is moved first and rotated second.
    glm::mat4 rotation = glm::mat4_cast(glm::conjugate(transform.Rotation()));
    return glm::translate(rotation, -transform.Position());
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView_), aspect > 0.0f ? aspect : 1.0f, near_, far_);
}

void Camera::OnEnable() { RenderWorld::Add(*this); }
void Camera::OnDisable() { RenderWorld::Remove(*this); }

}  // namespace engine
