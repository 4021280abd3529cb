/*
 * Keeps a canvas's size, scale and draw order, and can turn it into a panel in the world.
 * SetWorldSpace builds that panel once: a render texture, and a child quad that shows it.
 * WorldRayToPixel goes the other way, from a world ray to a pixel of that texture. Enabling and
 * disabling add the canvas to RenderWorld and remove it.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <glm/glm.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_world.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {
float Canvas::ScaleFactor() const {
    CanvasScaler* scaler = detail::FindComponent<CanvasScaler>(GameObject());
    return scaler ? scaler->ScaleFactor() : 1.0f;
}

Rect Canvas::CanvasRect() const {
    // The world size is in canvas units already; the screen is in pixels and gets divided, so 1920
    // x 1080 at scale 2 gives 960 x 540.
    if (renderMode_ == RenderMode::WorldSpace) return {0, 0, worldSize_.x, worldSize_.y};
    float scale = ScaleFactor();
    return {0, 0, float(Screen::Width()) / scale, float(Screen::Height()) / scale};
}

void Canvas::SetWorldSpace(glm::vec2 size, float unitsPerMeter) {
    // The negated test also rejects NaN, which fails every comparison.
    if (!(size.x > 0 && size.y > 0 && unitsPerMeter > 0))
        throw std::invalid_argument("a world-space canvas needs a positive size and units per metre");
    if (renderMode_ == RenderMode::WorldSpace) throw std::logic_error("the canvas is in world space already");
    renderMode_ = RenderMode::WorldSpace;
    worldSize_ = size;
    unitsPerMeter_ = unitsPerMeter;
    float scale = ScaleFactor();
    // Worked out once, so set the CanvasScaler's factor first: 400 x 300 units at scale 2 give 800
    // x 600 pixels. The floor of 1 keeps a tiny canvas from asking for an empty texture.
    int width = std::max(1, int(std::lround(size.x * scale)));
    int height = std::max(1, int(std::lround(size.y * scale)));
    worldTexture_ = MakeObject<RenderTexture>(width, height, 0);
    worldTexture_->SetName(Name() + " (world canvas)");

    // The quad that shows it, a child without a RectTransform (the UI walk passes it by).
    glm::vec2 half = size / unitsPerMeter * 0.5f;
    auto mesh = MakeObject<Mesh>(Name() + " (world canvas)");
    const glm::vec3 vertices[] = {{-half.x, -half.y, 0}, {half.x, -half.y, 0}, {half.x, half.y, 0}, {-half.x, half.y, 0}};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Wound to face -Z like the normals.
    const std::uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(vertices);
    mesh->SetNormals(Buffer<glm::vec3>(4, glm::vec3(0, 0, -1)));
    mesh->SetUVs(0, uvs);
    mesh->SetTriangles(triangles);
    mesh->RecalculateBounds();
    auto panel = engine::GameObject::Create("World Panel", &GameObject());
    panel->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    auto material = MakeObject<Material>(Shader::Find(builtin_shaders::kUnlit));
    material->SetMainTexture(worldTexture_);
    panel->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
}

bool Canvas::WorldRayToPixel(glm::vec3 origin, glm::vec3 direction, glm::vec2& pixel) const {
    if (renderMode_ != RenderMode::WorldSpace) return false;
    // The ray is moved into the canvas's own space, where the panel is the plane z = 0. The w of 0
    // keeps the translation out of the direction.
    glm::mat4 toLocal = glm::inverse(Transform().LocalToWorldMatrix());
    glm::vec3 o = glm::vec3(toLocal * glm::vec4(origin, 1.0f));
    glm::vec3 d = glm::vec3(toLocal * glm::vec4(direction, 0.0f));
    if (!(d.z > 1e-6f)) return false;  // parallel, or seen from behind
    float t = -o.z / d.z;
    if (t < 0) return false;
    // At 100 units per metre on a 400 x 300 canvas, a hit at (1, 0.5) metres from the centre is
    // unit (300, 200), and pixel (600, 400) at scale 2.
    glm::vec2 local = glm::vec2(o + d * t) * unitsPerMeter_ + worldSize_ * 0.5f;
    if (local.x < 0 || local.y < 0 || local.x > worldSize_.x || local.y > worldSize_.y) return false;
    pixel = local * ScaleFactor();
    return true;
}

void Canvas::SetSortOrder(int order) {
    sortOrder_ = order;
    // The order is also kept in sortOrder_, which OnEnable passes on when the canvas is added
    // again.
    RenderWorld::SetOrder(*this, order);
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    auto canvases = RenderWorld::Canvases();
    return {canvases.begin(), canvases.end()};
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) GameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() { RenderWorld::Add(*this, sortOrder_); }

void Canvas::OnDisable() { RenderWorld::Remove(*this); }

void Canvas::LateUpdate() {
    if (auto rect = GetComponent<RectTransform>()) LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

}  // namespace engine
