#pragma once
// The sky shown before any world is generated. Painting it (a calm day over green hills) takes
// from tens of milliseconds to half a second by the machine's cores, so the scene starts on a
// plain gradient of the same colours and this component paints the picture on a worker thread
// after the first frame, then puts it in place of the gradient on the sky and depth materials.
// A world generated meanwhile has its own materials: the painted sky then lands on materials
// that are no longer on show, and nothing jumps.

#include "engine/core/component.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"

namespace vellacor::app {

class StartingSky final : public engine::Component {
public:
    // The gradient the scene starts with: a few kilobytes, made at once.
    static engine::Ref<engine::Cubemap> MakeGradient();

    // Settings, wired by the scene builder: the materials that show the starting sky (they
    // hold the gradient), and the conversion kernel (none: the CPU path).
    void SetMaterials(engine::Ref<engine::Material> sky, engine::Ref<engine::Material> depth);
    void SetCubemapKernel(engine::Ref<engine::ComputeShader> kernel) { kernel_ = std::move(kernel); }

    // The painted sky is in place (or could not be painted, which the log says): pictures of
    // the starting sky are taken from here on.
    bool Painted() const { return painted_; }

protected:
    void Start() override;

private:
    void Apply(const engine::Ref<engine::Cubemap>& cube);

    engine::Ref<engine::Material> sky_;
    engine::Ref<engine::Material> depth_;
    engine::Ref<engine::ComputeShader> kernel_;
    engine::Ref<engine::Texture> gradient_;
    bool painted_ = false;
};

}  // namespace vellacor::app
