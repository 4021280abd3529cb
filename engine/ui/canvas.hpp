#pragma once
// The root of a UI tree shown over the whole screen (screen space, the default), or on a panel in
// the world (world space: a sign, a screen inside the game). On the screen its rectangle is the
// screen divided by the scale factor of the CanvasScaler on the same object (1 without one). In
// the world it is WorldSize() canvas units, drawn into WorldTexture() (WorldSize() times the
// scale factor in pixels) by the frame composer before the world passes, and shown on a quad of
// WorldSize() / UnitsPerMeter() metres centred on the canvas's object, facing along its -Z (the
// way a camera looking along the object's +Z sees it); pointer rays from the cameras hit it there. Canvases draw and take
// pointer input in ascending sort order, so the highest sort order is on top. Each frame, in
// LateUpdate, the canvas lays its tree out (LayoutRebuilder), before anything is drawn. While
// active and enabled it is in the RenderWorld's Canvases(), which the frame composer's UI pass
// and the EventSystem read.

#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

class Canvas : public Component {
public:
    RenderMode GetRenderMode() const { return renderMode_; }
    // Makes this a world-space canvas of `size` canvas units, `unitsPerMeter` of them to a metre.
    // Adds the child "World Panel" that shows it. Call it once, while building the canvas.
    void SetWorldSpace(glm::vec2 size, float unitsPerMeter = 100.0f);
    glm::vec2 WorldSize() const { return worldSize_; }
    float UnitsPerMeter() const { return unitsPerMeter_; }
    // The texture a world-space canvas is drawn into (none on the screen).
    const Ref<RenderTexture>& WorldTexture() const { return worldTexture_; }
    // Where the ray from `origin` along `direction` (world space) meets a world-space canvas, in
    // its texture's pixels (y up); nothing when it misses the panel or comes from behind.
    bool WorldRayToPixel(glm::vec3 origin, glm::vec3 direction, glm::vec2& pixel) const;

    int SortOrder() const { return sortOrder_; }
    void SetSortOrder(int order);
    float ScaleFactor() const;
    // The screen in canvas units: (0, 0, screen width / scale, screen height / scale); in world
    // space (0, 0, WorldSize()).
    Rect CanvasRect() const;

    // The enabled canvases on active objects, lowest sort order first (ties in enabling order).
    // A copy of RenderWorld::Canvases().
    static std::vector<Canvas*> ActiveCanvases();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    int sortOrder_ = 0;
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    glm::vec2 worldSize_{0.0f};
    float unitsPerMeter_ = 100.0f;
    Ref<RenderTexture> worldTexture_;
};

}  // namespace engine
