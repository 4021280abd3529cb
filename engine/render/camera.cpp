#include "engine/render/camera.hpp"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/transform.hpp"

namespace engine {

glm::mat4 Camera::WorldToCameraMatrix() const {
    const auto& transform = Transform();
    glm::mat4 rotation = glm::mat4_cast(glm::conjugate(transform.Rotation()));
    return glm::translate(rotation, -transform.Position());
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView_), aspect > 0.0f ? aspect : 1.0f, near_, far_);
}

}  // namespace engine
