/*
 * Reads position and direction from the object's Transform at each call, and joins or leaves the
 * render world as the light is enabled or disabled.
 */
#include "engine/render/light.hpp"

#include "engine/core/transform.hpp"
#include "engine/render/render_world.hpp"

namespace engine {

glm::vec3 Light::Position() const { return Transform().Position(); }
glm::vec3 Light::Direction() const { return Transform().Forward(); }

void Light::OnEnable() { RenderWorld::Add(*this); }
void Light::OnDisable() { RenderWorld::Remove(*this); }

}  // namespace engine
