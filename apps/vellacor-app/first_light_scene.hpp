#pragma once
// The generator scene built in code: the sky template and a painted starting sky, the depth mesh
// around the centre, the camera with its demo controller, and the generator wired to them.

#include <optional>

#include "engine/core/game_object.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/compute_shader.hpp"
#include "sdk/client/vellacor_configuration.hpp"
#include "sdk/generation/mesh_density.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "sdk/ui/vella_demo_camera.hpp"

namespace vellacor::app {

struct SceneSettings {
    std::optional<VellacorConfiguration> configuration;
    engine::Ref<engine::ComputeShader> cubemapKernel;  // none: CPU conversion
    float cameraYaw = 0.0f;
    float cameraPitch = 0.0f;
    std::optional<float> cameraZoom;
    bool autoPan = true;
    bool showDepthMesh = false;
    MeshDensity meshDensity = MeshDensity::Medium;
    float depthScale = 6.0f;
};

struct FirstLightScene {
    engine::Ref<engine::Camera> camera;
    engine::Ref<VellaDemoCamera> demoCamera;
    engine::Ref<VellacorSkyboxMesh> depthMesh;
    engine::Ref<VellacorSkyboxGenerator> generator;
};

// Builds the objects in the active scene.
FirstLightScene BuildFirstLightScene(const SceneSettings& settings);

}  // namespace vellacor::app
