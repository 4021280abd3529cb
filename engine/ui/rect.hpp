#pragma once
// An axis-aligned rectangle in the UI's coordinates: origin at the lower left, y up (canvas units
// or screen pixels, whichever the caller works in).

#include <glm/glm.hpp>

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float left, float bottom, float w, float h) : x(left), y(bottom), width(w), height(h) {}
    static constexpr Rect FromMinMax(glm::vec2 min, glm::vec2 max) {
        return {min.x, min.y, max.x - min.x, max.y - min.y};
    }

    constexpr glm::vec2 Min() const { return {x, y}; }
    constexpr glm::vec2 Max() const { return {x + width, y + height}; }
    constexpr glm::vec2 Size() const { return {width, height}; }
    constexpr glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Inclusive of the lower and left edges, exclusive of the upper and right ones.
    constexpr bool Contains(glm::vec2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    constexpr Rect Scaled(float factor) const {
        return {x * factor, y * factor, width * factor, height * factor};
    }
    // The overlap of two rectangles (zero-sized when they do not meet).
    Rect Intersect(const Rect& other) const {
        glm::vec2 lo = glm::max(Min(), other.Min());
        glm::vec2 hi = glm::max(lo, glm::min(Max(), other.Max()));
        return FromMinMax(lo, hi);
    }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace engine
