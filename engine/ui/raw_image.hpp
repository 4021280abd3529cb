#pragma once
// Shows a whole texture (or a part of it through the uv rectangle): thumbnails, depth maps,
// panoramas. Without a texture it draws nothing.

#include "engine/render/texture_2d.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

class RawImage : public Graphic {
public:
    const Ref<Texture2D>& Texture() const { return texture_; }
    void SetTexture(Ref<Texture2D> texture) { texture_ = std::move(texture); }
    const engine::Rect& UvRect() const { return uvRect_; }
    void SetUvRect(const engine::Rect& uv) { uvRect_ = uv; }

    void Draw(UiPainter& painter, const GraphicDrawContext& context) const override;

private:
    Ref<Texture2D> texture_;
    engine::Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
