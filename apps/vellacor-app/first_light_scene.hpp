#pragma once
// The first-light scene built in code: the sky template and the starting sky (StartingSky), the
// depth mesh around the centre, the camera with its demo controller, the generator wired to them,
// and a canvas with one button ("DepthMeshButton") that shows or hides the depth mesh. With
// --prompt, the app generates that world once the style catalogue is in.

#include <memory>
#include <optional>

#include "apps/vellacor-app/app_scene.hpp"
#include "apps/vellacor-app/starting_sky.hpp"
#include "engine/core/game_object.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/ui/button.hpp"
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
    // Shows or hides the depth mesh; logs "Depth mesh on" / "Depth mesh off".
    engine::Ref<engine::Button> depthMeshButton;
    engine::Ref<StartingSky> startingSky;
};

// Builds the objects in the active scene.
FirstLightScene BuildFirstLightScene(const SceneSettings& settings);

// The scene for the app, from the command line (generation at start included).
std::unique_ptr<AppScene> BuildFirstLightApp(AppContext& context);

}  // namespace vellacor::app
