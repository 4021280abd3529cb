#include "apps/vellacor-app/first_light_scene.hpp"

#include <cstring>
#include <vector>

#include "engine/core/build_scope.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "service/panorama_painter.hpp"

namespace vellacor::app {
namespace {
namespace shaders = engine::builtin_shaders;

// The sky shown before any world is generated: a painted calm day.
engine::Ref<engine::Cubemap> StartingSky(const engine::Ref<engine::ComputeShader>& kernel) {
    const int width = 2048, height = 1024;
    service::PanoramaPainter painter(service::SceneRecipe::FromText("clear sky over green hills", "", {}), 1);
    std::vector<std::uint8_t> rgb = painter.PaintRgb8(width);  // top row first
    std::vector<std::uint8_t> bottomFirst(rgb.size());
    std::size_t row = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        std::memcpy(&bottomFirst[std::size_t(y) * row], &rgb[std::size_t(height - 1 - y) * row], row);
    }
    auto panorama = engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGB24, std::move(bottomFirst));
    auto cube = PanoramicToCubemap::Convert(panorama, kernel, 512);
    cube->SetName("Starting sky");
    engine::Object::Destroy(panorama);
    return cube;
}
}  // namespace

FirstLightScene BuildFirstLightScene(const SceneSettings& settings) {
    FirstLightScene scene;
    engine::BuildScope build;  // components wake once everything is wired

    auto skyTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
    skyTemplate->SetName("Skybox template");
    auto depthTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
    depthTemplate->SetName("Depth template");

    auto startingSky = StartingSky(settings.cubemapKernel);
    auto sky = engine::MakeObject<engine::Material>(*skyTemplate);
    sky->SetTexture("_Tex", startingSky);
    engine::RenderSettings::SetSkybox(sky);

    auto meshObject = engine::GameObject::Create("Depth Mesh");
    meshObject->AddComponent<engine::MeshFilter>();
    auto renderer = meshObject->AddComponent<engine::MeshRenderer>();
    auto startingDepth = engine::MakeObject<engine::Material>(*depthTemplate);
    startingDepth->SetTexture("_MainTex", startingSky);
    renderer->SetSharedMaterial(startingDepth);
    renderer->SetEnabled(settings.showDepthMesh);
    scene.depthMesh = meshObject->AddComponent<VellacorSkyboxMesh>();
    scene.depthMesh->SetMeshDensity(settings.meshDensity);
    scene.depthMesh->SetDepthScale(settings.depthScale);

    auto cameraObject = engine::GameObject::Create("Main Camera");
    cameraObject->Transform().SetEulerAngles(glm::vec3(settings.cameraPitch, settings.cameraYaw, 0.0f));
    scene.camera = cameraObject->AddComponent<engine::Camera>();
    scene.camera->SetFieldOfView(60.0f);
    scene.demoCamera = cameraObject->AddComponent<VellaDemoCamera>();
    scene.demoCamera->SetSkyboxSphere(engine::RefTo(meshObject->Transform()));
    scene.demoCamera->SetAutoPan(settings.autoPan);
    if (settings.showDepthMesh) {
        if (settings.cameraZoom) scene.demoCamera->SetMeshCreatorZoomDefault(*settings.cameraZoom);
        scene.demoCamera->SetMode(VellaDemoCamera::Mode::MeshCreator);
    } else if (settings.cameraZoom) {
        scene.demoCamera->SetZoomDefault(*settings.cameraZoom);
        scene.demoCamera->SetMode(VellaDemoCamera::Mode::SkyboxDefault);
    }

    auto generatorObject = engine::GameObject::Create("Generator");
    scene.generator = generatorObject->AddComponent<VellacorSkyboxGenerator>();
    scene.generator->SetConfigurationAsset(settings.configuration);
    scene.generator->SetSkyboxMesh(scene.depthMesh);
    scene.generator->SetSkyboxMaterialTemplate(skyTemplate);
    scene.generator->SetDepthMaterialTemplate(depthTemplate);
    scene.generator->SetCubemapComputeShader(settings.cubemapKernel);
    return scene;
}

}  // namespace vellacor::app
