/*
 * Turns a sky texture into nine colour coefficients by sampling it over the sphere. Bake picks the
 * sampler by texture type; AddCube and AddPanorama each turn texels into a direction, a radiance
 * and a weight, and feed them to one Accumulator. Its Add projects each sample onto the harmonic
 * basis, and Finish scales the sums by the total weight and applies the cosine lobe. Weights
 * therefore need only be proportional to the solid angle a sample covers. When nothing could be
 * sampled, the result is a black probe.
 */
#include "engine/render/ambient_probe.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "engine/render/color.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {
constexpr double kPi = 3.14159265358979;

// The direction through texel (x, y) of cube face `face` (+X, -X, +Y, -Y, +Z, -Z; row 0 on top).
glm::vec3 CubeDirection(int x, int y, int size, int face) {
    // Each row holds the direction of growing x, the direction of growing y, and the face's
    // outward axis. Texel (0, 0) of face 0 gives (1, 1, 1).
    static const glm::vec3 axes[6][3] = {
        {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    // The first and last texels land exactly on the face's edges, -1 and 1. A one-texel face uses
    // its centre, which avoids dividing by zero. The result is not normalised, because AddCube
    // needs its length.
    float a = size > 1 ? float(x) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    float b = size > 1 ? float(y) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    return axes[face][2] + axes[face][0] * a + axes[face][1] * b;
}

// Running weighted sums for one bake. `linear` has to be set before the first Radiance call.
struct Accumulator {
    std::array<glm::dvec3, 9> sums{};
    double weightSum = 0.0;
    bool linear = false;

    glm::vec3 Radiance(const std::uint8_t* p) const {
        glm::vec3 c(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
        // Decoding happens per texel, before summing, because averages of sRGB values are not
        // averages of light.
        if (linear) c = glm::vec3(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b));
        return c;
    }

    void Add(glm::vec3 direction, glm::vec3 radiance, double weight) {
        glm::vec3 n = glm::normalize(direction);
        // The order is the constant term, then y, z, x, then xy, yz, 3z²-1, xz, x²-y². The band
        // factors in Finish and any reader of the coefficients depend on it. The formulas hold
        // only for a unit vector, hence the normalisation.
        const double basis[9] = {0.282095, 0.488603 * n.y, 0.488603 * n.z, 0.488603 * n.x,
                                 1.092548 * n.x * n.y, 1.092548 * n.y * n.z, 0.315392 * (3.0 * n.z * n.z - 1.0),
                                 1.092548 * n.x * n.z, 0.546274 * (n.x * n.x - n.y * n.y)};
        for (int i = 0; i < 9; ++i) sums[std::size_t(i)] += glm::dvec3(radiance) * basis[i] * weight;
        weightSum += weight;
    }

    AmbientProbe Finish() const {
        AmbientProbe probe;
        // Also keeps the division by weightSum below from dividing by zero.
        if (weightSum <= 0) return probe;
        // Projection onto the basis, then the cosine lobe (pi, 2 pi / 3, pi / 4 per band) over pi,
        // so that the shader's sum is the diffuse light of a white surface.
        const double band[9] = {1.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 0.25, 0.25, 0.25, 0.25, 0.25};
        for (int i = 0; i < 9; ++i) {
            // Scales the weights to the whole sphere's 4 pi. For a uniform sky of radiance 1,
            // sums[0] is 0.282095 * weightSum, so the coefficient is 3.5449 and ambientColor comes
            // out as 1.
            glm::dvec3 projected = sums[std::size_t(i)] * (4.0 * kPi / weightSum);
            probe.coefficients[std::size_t(i)] = glm::vec3(projected * band[i]);
        }
        // The other eight basis functions average to zero over the sphere, so the constant term
        // alone is the mean colour.
        probe.ambientColor = probe.coefficients[0] * 0.282095f;
        return probe;
    }
};

void AddCube(Accumulator& sum, Cubemap& cube, const AmbientProbe::FaceReader& readFace) {
    int size = cube.Size();
    // Limits the work on large faces: size 512 gives step 16 and 32 x 32 samples from texel 8 on,
    // while faces below 64 texels are read in full.
    int step = std::max(1, size / 32);
    for (int face = 0; face < 6; ++face) {
        // Declared outside the branch so that fetched bytes outlive the sampling loop that reads
        // them through `pixels`.
        std::vector<std::uint8_t> read;
        int bytes = BytesPerPixel(cube.Format());
        const std::uint8_t* pixels = nullptr;
        // A cube whose GPU copy is newer is sampled there: the bake needs a few texels per face,
        // not a read-back of the whole cube kept in memory.
        if (cube.IsReadable() && !cube.ReadBackPending()) {
            pixels = cube.FacePixels(face).data();
        } else {
            if (!readFace) return;
            read = readFace(cube, face);
            // The reader delivers four bytes per texel whatever the cube's format, so a face of 64
            // needs 16384 bytes; a shorter answer ends the sampling.
            if (read.size() < std::size_t(size) * std::size_t(size) * 4) return;
            pixels = read.data();
            bytes = 4;
        }
        for (int y = step / 2; y < size; y += step) {
            for (int x = step / 2; x < size; x += step) {
                glm::vec3 d = CubeDirection(x, y, size, face);
                // Texels near a corner are farther away and seen at a slant, so they cover less of
                // the sphere: the weight is 1 at the face centre and 3^-1.5, about 0.19, at a
                // corner.
                double weight = 1.0 / std::pow(double(glm::dot(d, d)), 1.5);  // texel solid angle
                std::size_t at = (std::size_t(y) * std::size_t(size) + std::size_t(x)) * std::size_t(bytes);
                sum.Add(d, sum.Radiance(pixels + at), weight);
            }
        }
    }
}

void AddPanorama(Accumulator& sum, const Texture2D& panorama) {
    int width = panorama.Width(), height = panorama.Height();
    int bytes = BytesPerPixel(panorama.Format());
    const std::uint8_t* pixels = panorama.RawData().data();
    // The grid is fixed, so the cost does not grow with the panorama; each cell reads the one
    // texel under its centre.
    constexpr int kColumns = 128, kRows = 64;
    for (int row = 0; row < kRows; ++row) {
        float v = (float(row) + 0.5f) / float(kRows);
        // Row 0 of the pixel data is the bottom of the sky: v = 0.0078 gives about -88.6 degrees.
        float latitude = (v - 0.5f) * float(kPi);
        for (int column = 0; column < kColumns; ++column) {
            float u = (float(column) + 0.5f) / float(kColumns);
            // Inverse of u = atan2(z, x) / (-2 pi) + 1.5 (modulo 1).
            float azimuth = (1.5f - u) * 2.0f * float(kPi);
            // Y is up. The middle column, u = 0.5, has azimuth 2 pi and faces +X; u = 0.75 faces
            // -Z.
            glm::vec3 d(std::cos(latitude) * std::cos(azimuth), std::sin(latitude), std::cos(latitude) * std::sin(azimuth));
            int x = std::min(width - 1, int(u * float(width)));
            int y = std::min(height - 1, int(v * float(height)));
            std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytes);
            // Rows near the poles cover less of the sphere: the weight is about 0.025 in row 0 and
            // almost 1 at the horizon.
            sum.Add(d, sum.Radiance(pixels + at), std::cos(latitude));
        }
    }
}
}  // namespace

AmbientProbe AmbientProbe::Bake(const Material* sky, bool linear, const FaceReader& readFace) {
    Ref<Texture> texture = sky ? sky->MainTexture() : nullptr;
    if (!texture) return {};
    Accumulator sum;
    sum.linear = linear;
    if (auto* cube = dynamic_cast<Cubemap*>(texture.Get())) {
        AddCube(sum, *cube, readFace);
    } else if (auto* panorama = dynamic_cast<Texture2D*>(texture.Get()); panorama && panorama->IsReadable()) {
        AddPanorama(sum, *panorama);
    }
    return sum.Finish();
}

}  // namespace engine
