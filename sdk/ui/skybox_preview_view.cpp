/*
 * Ray-casts a panorama sphere into a small texture on the CPU. Redraw collects everything the
 * picture depends on into a Key and stops early if it equals the key of the last picture.
 * Otherwise it sends one ray per texel through the camera, finds where the ray leaves the sphere
 * and samples the panorama there. The component owns the texture it draws into and replaces it
 * when the size changes.
 */
#include "sdk/ui/skybox_preview_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/async/worker_pool.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/material.hpp"
#include "engine/ui/rect_transform.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"

namespace vellacor {
namespace {

// Adding 0.5 rounds to nearest: 0.5 becomes 128. Clamping first keeps the result within 255.
std::uint8_t Byte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The distance along `direction` (unit) from `origin` to the far side of the sphere; negative
// when the ray misses it.
float FarHit(glm::vec3 origin, glm::vec3 direction, glm::vec3 centre, float radius) {
    glm::vec3 offset = origin - centre;
    float b = glm::dot(offset, direction);
    float c = glm::dot(offset, offset) - radius * radius;
    float discriminant = b * b - c;
    if (discriminant < 0) return -1;
    // The larger root is the exit point, so an eye inside the sphere sees its inner wall: from the
    // centre with radius 5, b is 0, c is -25 and the result is 5. A sphere wholly behind the eye
    // also gives a negative value.
    return -b + std::sqrt(discriminant);
}

}  // namespace

void SkyboxPreviewView::OnDestroy() {
    if (picture_) engine::Object::Destroy(picture_);
}

bool SkyboxPreviewView::Redraw() {
    if (!image_) image_ = GetComponent<engine::RawImage>();
    auto rect = GetComponent<engine::RectTransform>();
    if (!image_ || !rect || !_camera) return false;

    engine::Ref<engine::Texture2D> panorama;
    if (_sphereRenderer && _sphereRenderer->SharedMaterial()) {
        panorama = engine::RefCast<engine::Texture2D>(_sphereRenderer->SharedMaterial()->MainTexture());
        // Sampling below reads pixels on the CPU, so an unreadable texture counts as none and the
        // view shows the background colour.
        if (panorama && !panorama->IsReadable()) panorama = nullptr;
    }
    engine::Rect area = rect->CanvasRect();
    // Screen pixels per texel, at most two: sharp on a dense phone screen without redrawing
    // millions of texels while the user drags.
    float units = std::max(_unitsPerTexel, 0.25f) / std::clamp(rect->ScaleFactor() / 2.0f, 1.0f, 1.5f);
    Key key;
    // A view 300 units wide at scale factor 3 has units = 1 / 1.5 and so 450 texels. The minimum
    // of 1 keeps the aspect division valid for an empty rectangle.
    key.width = std::max(1, int(std::lround(area.width / units)));
    key.height = std::max(1, int(std::lround(area.height / units)));
    auto& eye = _camera->Transform();
    key.position = eye.Position();
    key.rotation = eye.Rotation();
    key.fov = _camera->FieldOfView();
    if (_sphereRenderer) {
        auto& sphere = _sphereRenderer->Transform();
        key.centre = sphere.Position();
        glm::vec3 scale = sphere.LossyScale();
        key.radius = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
    }
    key.texture = panorama.Get();
    // The version is compared as well as the address, to notice changes inside the same texture.
    key.version = panorama ? panorama->Version() : 0;
    if (hasDrawn_ && key == drawn_) return false;

    if (!picture_ || picture_->Width() != key.width || picture_->Height() != key.height) {
        if (picture_) engine::Object::Destroy(picture_);
        picture_ = engine::MakeObject<engine::Texture2D>(key.width, key.height, engine::TextureFormat::RGBA32);
        picture_->SetName("Skybox Preview View");
    }
    auto pixels = picture_->RawData();
    // The field of view is vertical; the horizontal extent follows from the aspect. At 90 degrees
    // this is 1, and row 0 of 4 has y = -0.75, the middle of its texel.
    const float tanHalf = std::tan(glm::radians(key.fov) * 0.5f);
    const float aspect = float(key.width) / float(key.height);
    const engine::Color background = _backgroundColor;
    const engine::Texture2D* source = panorama.Get();
    engine::ParallelFor(
        std::size_t(key.height),
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row) {
                // Row 0 is the bottom of the picture.
                float y = ((float(row) + 0.5f) / float(key.height) * 2.0f - 1.0f) * tanHalf;
                // Each row has its own slice of the buffer, so workers never write the same bytes
                // and need no lock.
                std::uint8_t* out = pixels.data() + row * std::size_t(key.width) * 4;
                for (int column = 0; column < key.width; ++column, out += 4) {
                    float x = ((float(column) + 0.5f) / float(key.width) * 2.0f - 1.0f) * tanHalf * aspect;
                    glm::vec3 direction = key.rotation * glm::normalize(glm::vec3(x, y, 1.0f));
                    engine::Color color = background;
                    float t = source && key.radius > 0 ? FarHit(key.position, direction, key.centre, key.radius) : -1;
                    if (t >= 0) {
                        // The lookup uses the direction from the sphere's centre, not from the
                        // eye; the two differ once the camera is off centre.
                        glm::vec3 onSphere = glm::normalize(key.position + direction * t - key.centre);
                        glm::vec2 uv = PanoramicToCubemap::ConvertDirectionToUV(onSphere);
                        // Keeping only the fraction wraps u around the seam: -0.1 becomes 0.9.
                        color = source->GetPixelBilinear(uv.x - std::floor(uv.x), uv.y);
                    }
                    out[0] = Byte(color.r);
                    out[1] = Byte(color.g);
                    out[2] = Byte(color.b);
                    out[3] = 255;
                }
            }
        },
        8);
    picture_->Apply(false);
    image_->SetTexture(picture_);
    drawn_ = key;
    hasDrawn_ = true;
    ++drawCount_;
    return true;
}

}  // namespace vellacor
