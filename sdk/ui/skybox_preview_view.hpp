#pragma once
// The small 360° view of the details popup: what a camera of its own sees of a panorama sphere,
// drawn on the CPU into a texture that a RawImage on the same object shows. The sphere is the
// renderer's object (centre at its position, radius = its largest scale, the panorama the
// main texture of its shared material, equirectangular); the view follows the camera's position,
// rotation and field of view. It redraws only when one of those, the texture or the view's size
// changes, so an idle popup costs nothing, and spreads the rows of a redraw over the workers.

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/raw_image.hpp"

namespace vellacor {

class SkyboxPreviewView : public engine::Component {
public:
    // --- settings ---
    engine::Ref<engine::Camera> _camera;
    engine::Ref<engine::MeshRenderer> _sphereRenderer;
    // Canvas units per texel of the drawn picture (1: the resolution of a 1x canvas); dense
    // screens get up to 1.5 times as many.
    float _unitsPerTexel = 1.0f;
    engine::Color _backgroundColor{0.102f, 0.114f, 0.141f, 1};

    // Draws now if anything changed since the last picture; true when it drew.
    bool Redraw();
    // The picture (none until the first draw).
    const engine::Ref<engine::Texture2D>& Picture() const { return picture_; }
    int DrawCount() const { return drawCount_; }

protected:
    void LateUpdate() override { Redraw(); }
    void OnDestroy() override;

private:
    struct Key {
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
        float fov = 0;
        glm::vec3 centre{0};
        float radius = 0;
        const void* texture = nullptr;
        std::uint64_t version = 0;
        int width = 0, height = 0;
        bool operator==(const Key&) const = default;
    };

    engine::Ref<engine::RawImage> image_;
    engine::Ref<engine::Texture2D> picture_;
    Key drawn_;
    bool hasDrawn_ = false;
    int drawCount_ = 0;
};

}  // namespace vellacor
