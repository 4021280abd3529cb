#pragma once
// A light of the scene: the sun (directional), a lamp bulb (point) or a head lamp (spot). The
// lit shader takes the enabled lights of the render world that reach a renderer (directional
// lights always, point and spot lights within their range of its bounds), the brightest first,
// up to kMaxLightsPerDraw. The light shines from its object: position for point and spot
// lights, the Transform's forward (+Z) for directional and spot lights.
//
// Enabled() and the object's activity switch it: a car's brake lamp is a spot Light that the car
// enables while braking, next to an emissive material that glows at the same time.

#include <glm/vec3.hpp>

#include "engine/core/component.hpp"
#include "engine/render/color.hpp"

namespace engine {

enum class LightType { Directional, Point, Spot };

class Light : public Component {
public:
    static constexpr int kMaxLightsPerDraw = 8;

    LightType Type() const { return type_; }
    void SetType(LightType type) { type_ = type; }
    // Linear-space colour (its alpha is unused); multiplied by Intensity().
    const engine::Color& Color() const { return color_; }
    void SetColor(const engine::Color& color) { color_ = color; }
    float Intensity() const { return intensity_; }
    void SetIntensity(float intensity) { intensity_ = intensity; }
    // Distance at which a point or spot light has faded to nothing (world units).
    float Range() const { return range_; }
    void SetRange(float range) { range_ = range; }
    // Full angle of a spot light's cone, degrees.
    float SpotAngle() const { return spotAngle_; }
    void SetSpotAngle(float degrees) { spotAngle_ = degrees; }

    // Where it shines from and to, in world space.
    glm::vec3 Position() const;
    glm::vec3 Direction() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    LightType type_ = LightType::Point;
    engine::Color color_ = engine::Color::White();
    float intensity_ = 1.0f;
    float range_ = 10.0f;
    float spotAngle_ = 30.0f;
};

}  // namespace engine
