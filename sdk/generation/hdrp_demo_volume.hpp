#pragma once
// Holds the scene's generator for the lighting volume of the high-definition pipeline; it has no
// behaviour of its own.

#include "engine/core/component.hpp"

namespace vellacor {

class VellacorSkyboxGenerator;

class HDRPDemoVolume : public engine::Component {
public:
    const engine::Ref<VellacorSkyboxGenerator>& Generator() const { return _generator; }
    void SetGenerator(engine::Ref<VellacorSkyboxGenerator> generator) { _generator = std::move(generator); }

private:
    engine::Ref<VellacorSkyboxGenerator> _generator;
};

}  // namespace vellacor
