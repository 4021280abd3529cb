#pragma once
// How finely the depth-mesh sphere is subdivided.

#include <cstdint>

namespace vellacor {

enum class MeshDensity : std::int32_t { Low = 0, Medium = 1, High = 2, Epic = 3 };

// Subdivisions of each tetrahedron face: 64, 128, 256 and 768; any other value gives 0 (the plain
// tetrahedron).
constexpr int SubdivisionsFor(MeshDensity density) {
    switch (density) {
        case MeshDensity::Low: return 64;
        case MeshDensity::Medium: return 128;
        case MeshDensity::High: return 256;
        case MeshDensity::Epic: return 768;
    }
    return 0;
}

}  // namespace vellacor
