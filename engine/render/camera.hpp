#pragma once
// The eye of a scene: where its object stands and looks (the Transform, +Z forward), a vertical
// field of view and clip planes, what fills the background, the part of the screen it draws into
// and its place in the frame's order. The frame composer draws every enabled camera, lowest
// Depth() first, each into its Rect() of the screen, or of its TargetTexture() when it has one;
// the component itself has no GL in it.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/render/color.hpp"
#include "engine/render/render_texture.hpp"

namespace engine {

// What a camera's pass does to its viewport before drawing: the sky, a solid colour, only the
// depth buffer (draws over the cameras before it), or nothing.
enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

// A viewport in pixels, origin at the lower left.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

class Camera : public Component {
public:
    float FieldOfView() const { return fieldOfView_; }  // vertical, degrees
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float NearClipPlane() const { return near_; }
    void SetNearClipPlane(float distance) { near_ = distance; }
    float FarClipPlane() const { return far_; }
    void SetFarClipPlane(float distance) { far_ = distance; }
    CameraClearFlags ClearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
    const Color& BackgroundColor() const { return background_; }
    void SetBackgroundColor(const Color& color) { background_ = color; }

    // Order in the frame: lower depths are drawn first, higher ones over them.
    float Depth() const { return depth_; }
    void SetDepth(float depth);
    // The viewport as fractions of the screen (x, y from the lower left, width, height), clamped
    // to the screen when drawn. The whole screen by default.
    const glm::vec4& Rect() const { return rect_; }
    void SetRect(const glm::vec4& normalized) { rect_ = normalized; }
    // Draws into this texture instead of the screen (a preview, a mirror); Rect() then applies
    // to the texture. None: the screen.
    const Ref<RenderTexture>& TargetTexture() const { return targetTexture_; }
    void SetTargetTexture(Ref<RenderTexture> texture) { targetTexture_ = std::move(texture); }
    // Rect() on a screen of `width` x `height` pixels (empty when it lies off screen).
    PixelRect PixelRectOn(int width, int height) const;

    // World to camera space (x right, y up, z forward).
    glm::mat4 WorldToCameraMatrix() const;
    // Camera space to OpenGL clip space for a viewport of `aspect` = width / height.
    glm::mat4 ProjectionMatrix(float aspect) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float fieldOfView_ = 60.0f;
    float near_ = 0.01f;
    float far_ = 1000.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 1.0f};
    float depth_ = 0.0f;
    glm::vec4 rect_{0.0f, 0.0f, 1.0f, 1.0f};
    Ref<RenderTexture> targetTexture_;
};

}  // namespace engine
