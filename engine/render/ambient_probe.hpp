#pragma once
// The ambient light of a scene: order-2 spherical harmonics (9 RGB coefficients) of the sky's
// radiance, already convolved with the cosine lobe so that the sum of the basis times the
// coefficients is the diffuse light a white surface facing that way receives; and the average
// colour. Baked on the CPU from the sky's main texture (a cube map or an equirectangular
// panorama) whenever DynamicGI::UpdateEnvironment() asks.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {

class Cubemap;
class Material;

struct AmbientProbe {
    std::array<glm::vec3, 9> coefficients{};
    glm::vec3 ambientColor{0.0f};

    // RGBA pixels of one face of a cube map whose CPU copy is gone or stale (the device reads them).
    using FaceReader = std::function<std::vector<std::uint8_t>(Cubemap& cube, int face)>;

    // The probe of `sky`'s main texture (black without one, or for a texture it cannot read).
    // `linear`: sRGB texels are decoded first (linear colour space).
    static AmbientProbe Bake(const Material* sky, bool linear, const FaceReader& readFace);
};

}  // namespace engine
