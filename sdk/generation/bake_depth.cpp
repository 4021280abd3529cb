#include "sdk/generation/bake_depth.hpp"

#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/async/worker_pool.hpp"
#include "engine/render/color.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/texel_address.hpp"

namespace vellacor {
namespace {
using engine::TextureWrapMode;

// The green channel of Texture2D::GetPixelBilinear, without the other three.
struct GreenSampler {
    // Borrowed from the texture, so a sampler must not outlive the map it was made from.
    const std::uint8_t* pixels;
    int width, height, bytesPerPixel;
    TextureWrapMode wrapU, wrapV;

    float Green(int x, int y) const {
        return float(pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytesPerPixel) + 1]) *
               (1.0f / 255.0f);
    }
    // Texel centres lie at half positions, hence the shift by 0.5: at width 4, u = 0.5 gives 1.5,
    // an even mix of texels 1 and 2. Both neighbours are wrapped separately, since either can fall
    // outside the map.
    float Sample(float u, float v) const {
        float tx, ty;
        int x0 = engine::TexelFloor(u * float(width) - 0.5f, tx);
        int y0 = engine::TexelFloor(v * float(height) - 0.5f, ty);
        int xa = engine::WrapTexel(x0, width, wrapU), xb = engine::WrapTexel(x0 + 1, width, wrapU);
        int ya = engine::WrapTexel(y0, height, wrapV), yb = engine::WrapTexel(y0 + 1, height, wrapV);
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        return lerp(lerp(Green(xa, ya), Green(xb, ya), tx), lerp(Green(xa, yb), Green(xb, yb), tx), ty);
    }
};

// GammaToLinearSpace through a table with linear interpolation (error below 1e-6).
class LinearCurve {
public:
    LinearCurve() {
        for (std::size_t i = 0; i < table_.size(); ++i) {
            table_[i] = engine::GammaToLinearSpace(float(i) / float(kSteps));
        }
    }
    float operator()(float value) const {
        float x = std::clamp(value, 0.0f, 1.0f) * float(kSteps);
        // A value of 1 gives x = 4096; holding the index at 4095 keeps the upper neighbour inside
        // the table, and t becomes 1.
        int i = std::min(int(x), kSteps - 1);
        float t = x - float(i);
        return table_[std::size_t(i)] + (table_[std::size_t(i) + 1] - table_[std::size_t(i)]) * t;
    }

private:
    static constexpr int kSteps = 4096;
    // One entry more than there are steps, so that the last segment has an end point too.
    std::array<float, kSteps + 1> table_{};
};
}  // namespace

glm::vec3 BakeDepth::ComputeDepth(const glm::vec2& /*uv*/, const glm::vec3& input, float depth, float depthScale) {
    // A depth of 0 is infinitely far: the quotient is infinite, so the radius is the scale. A
    // negative depth keeps its (negative) quotient and is clamped like any other radius.
    float r = depth != 0.0f ? 1.0f / depth + 10.0f / depthScale : depthScale;
    // With a scale of 20, a depth of 0.5 gives 2 + 0.5 = 2.5, while a depth of 0.04 gives 25.5 and
    // is cut to 20.
    if (r > depthScale) r = depthScale;
    // Written as a negated comparison so that a NaN radius also ends at 0.
    if (!(r > 0.0f)) r = 0.0f;
    float length = std::sqrt(input.x * input.x + input.y * input.y + input.z * input.z);
    // A vertex at the centre has no direction to move along, so it stays at the origin instead of
    // being divided by almost nothing.
    if (!(length > 0.00001f)) return glm::vec3(0.0f);
    return glm::vec3(input.x / length, input.y / length, input.z / length) * r;
}

namespace {
// The displaced positions of `source`, checked as Bake documents.
engine::Buffer<glm::vec3> Displaced(const engine::Mesh& source, const engine::Ref<engine::Texture2D>& depthMap,
                                    float depthScale) {
    std::span<const glm::vec2> uvs = source.UV(0);
    std::span<const glm::vec3> positions = source.Vertices();
    if (!depthMap || !depthMap->IsReadable()) throw std::runtime_error("Depth map is not readable!");
    if (uvs.size() != positions.size()) {
        throw std::invalid_argument("BakeDepth: mesh '" + source.Name() + "' has no texture coordinates");
    }

    const engine::Texture2D& map = *depthMap;
    GreenSampler sampler{map.RawData().data(), map.Width(), map.Height(), engine::BytesPerPixel(map.Format()),
                         map.WrapModeU(), map.WrapModeV()};
    bool linear = engine::QualitySettings::ActiveColorSpace() == engine::ColorSpace::Linear;
    static const LinearCurve toLinear;

    engine::Buffer<glm::vec3> displaced;
    displaced.resize(positions.size());
    glm::vec3* out = displaced.data();
    engine::ParallelFor(positions.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            float depth = sampler.Sample(uvs[i].x, uvs[i].y);
            if (linear) depth = toLinear(depth);
            out[i] = BakeDepth::ComputeDepth(uvs[i], positions[i], depth, depthScale);
        }
    }, 16384);
    return displaced;
}
}  // namespace

engine::Ref<engine::Mesh> BakeDepth::Bake(const engine::Ref<engine::Mesh>& tetrahedronMesh,
                                          const engine::Ref<engine::Texture2D>& depthMap, float depthScale) {
    if (!tetrahedronMesh) throw std::invalid_argument("BakeDepth: no mesh to bake");
    const engine::Mesh& source = *tetrahedronMesh;
    engine::Buffer<glm::vec3> displaced = Displaced(source, depthMap, depthScale);

    auto mesh = engine::MakeObject<engine::Mesh>(source.Name() + "_DepthBaked");
    mesh->SetIndexFormat(source.GetIndexFormat());
    mesh->SetVertices(std::move(displaced));
    mesh->SetUVs(0, source.UV(0));
    mesh->SetTriangles(source.Triangles(0));
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    mesh->RecalculateBounds();
    return mesh;
}

void BakeDepth::BakeInPlace(engine::Mesh& mesh, const engine::Ref<engine::Texture2D>& depthMap, float depthScale) {
    engine::Buffer<glm::vec3> displaced = Displaced(mesh, depthMap, depthScale);
    mesh.SetVertices(std::move(displaced));
    mesh.RecalculateNormals();
    mesh.RecalculateBounds();
}

}  // namespace vellacor
