/*
 * Works backwards from the output: each face pixel becomes a direction from the cube's centre, the
 * direction becomes two angles, and the angles pick a spot in the panorama where four neighbouring
 * pixels are blended. The rows of all six faces form one numbered run that worker threads share.
 * Each row writes only its own bytes of faces sized beforehand, so no lock is needed.
 */
#include "service/cube_faces.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/async/worker_pool.hpp"

namespace service {
namespace {

struct Direction {
    float x, y, z;
};

// sc, tc run from -1 to 1 across the face, left to right and top to bottom.
Direction FaceDirection(int face, float sc, float tc) {
    // The vectors are not of unit length: a face's centre has length 1 and its corners nearly
    // 1.73, so the caller divides by the length before taking the elevation.
    switch (face) {
    case 0: return {1, -tc, -sc};
    case 1: return {-1, -tc, sc};
    case 2: return {sc, 1, tc};
    case 3: return {sc, -1, -tc};
    case 4: return {sc, -tc, 1};
    default: return {-sc, -tc, -1};
    }
}

}  // namespace

std::array<std::vector<std::uint8_t>, 6> EquirectToCubeFaces(const std::uint8_t* rgb, int width,
                                                             int height, int size) {
    constexpr float kPi = std::numbers::pi_v<float>;
    std::array<std::vector<std::uint8_t>, 6> faces;
    for (auto& face : faces) face.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3);
    auto at = [&](int x, int y, int c) {
        // The remainder is taken twice because % keeps the sign: with width 8, x = -1 gives -1,
        // then 7, the pixel across the seam.
        x = ((x % width) + width) % width;
        y = std::clamp(y, 0, height - 1);
        return static_cast<float>(rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)]);
    };
    engine::ParallelFor(
        static_cast<std::size_t>(6 * size),
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row) {
                // With size 4, row 9 is row 1 of face 2.
                int face = static_cast<int>(row) / size, y = static_cast<int>(row) % size;
                for (int x = 0; x < size; ++x) {
                    float sc = 2 * (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 1;
                    float tc = 2 * (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 1;
                    Direction d = FaceDirection(face, sc, tc);
                    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    float azimuth = std::atan2(d.x, d.z);
                    float elevation = std::asin(std::clamp(d.y / len, -1.0f, 1.0f));
                    // The -0.5 puts pixel centres on whole numbers. With width 8, azimuth 0 gives
                    // u = 3.5, an equal blend of columns 3 and 4.
                    float u = (azimuth + kPi) / (2 * kPi) * static_cast<float>(width) - 0.5f;
                    float v = (0.5f - elevation / kPi) * static_cast<float>(height) - 0.5f;
                    int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
                    float fu = u - static_cast<float>(x0), fv = v - static_cast<float>(y0);
                    auto* out = &faces[static_cast<std::size_t>(face)]
                                      [(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                        static_cast<std::size_t>(x)) * 3];
                    for (int c = 0; c < 3; ++c) {
                        float top = at(x0, y0, c) * (1 - fu) + at(x0 + 1, y0, c) * fu;
                        float bottom = at(x0, y0 + 1, c) * (1 - fu) + at(x0 + 1, y0 + 1, c) * fu;
                        out[c] = static_cast<std::uint8_t>(std::clamp(top * (1 - fv) + bottom * fv + 0.5f, 0.0f, 255.0f));
                    }
                }
            }
        },
        16);
    return faces;
}

}  // namespace service
