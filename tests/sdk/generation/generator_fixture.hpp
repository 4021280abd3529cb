#pragma once
// The shared frame loop, a fresh download cache and a small scene for the generator tests: the
// generator, a depth-mesh object (MeshFilter, MeshRenderer, VellacorSkyboxMesh) and the two
// material templates from the registered shaders. The reference Skybox service is started on
// loopback by the tests that need it. The generator's process-wide state is reset around each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/game_object.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/shader.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "tests/support/shared_state.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/frame_loop_test.hpp"
#include "tests/support/temp_folder.hpp"

class GeneratorTest : public support::FrameLoopTest {
protected:
    using Generator = vellacor::VellacorSkyboxGenerator;

    void SetUp() override {
        support::ResetSdkSharedState();
        temp.emplace("generator-test");
        cacheDir = temp->Path();
        engine::Application::SetTemporaryCachePath(cacheDir);
        support::FrameLoopTest::SetUp();
    }

    // The loop goes first (the scene and its connections), then the service.
    void TearDown() override {
        loop.reset();
        service.Stop();
        support::ResetSdkSharedState();
        support::FrameLoopTest::TearDown();
        engine::Application::SetTemporaryCachePath({});
        temp.reset();
    }


    // The service with jobs that finish at once (or after `stageSeconds` per running state).
    void StartService(double stageSeconds = 0, int rateLimit = 600) {
        service::ServiceOptions options = support::TestServiceOptions();
        options.stageSeconds = stageSeconds;
        options.rateLimit = rateLimit;
        service.Start(options);
    }
    vellacor::VellacorConfiguration ServiceConfiguration(std::string key = {}) const {
        return vellacor::VellacorConfiguration(key.empty() ? service.Key() : key, service.BaseUrl());
    }

    // The generator and its depth mesh, wired before their Awake.
    void BuildScene() {
        engine::BuildScope scope;
        skyTemplate = engine::MakeObject<engine::Material>(
            engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap));
        skyTemplate->SetName("Sky template");
        depthTemplate = engine::MakeObject<engine::Material>(
            engine::Shader::Find(engine::builtin_shaders::kDepthMesh));
        depthTemplate->SetName("Depth template");
        auto meshObject = engine::GameObject::Create("Depth mesh");
        meshFilter = meshObject->AddComponent<engine::MeshFilter>();
        meshRenderer = meshObject->AddComponent<engine::MeshRenderer>();
        mesh = meshObject->AddComponent<vellacor::VellacorSkyboxMesh>();
        auto generatorObject = engine::GameObject::Create("Generator");
        generator = generatorObject->AddComponent<Generator>();
        generator->SetSkyboxMesh(mesh);
        generator->SetSkyboxMaterialTemplate(skyTemplate);
        generator->SetDepthMaterialTemplate(depthTemplate);
    }

    support::EmbeddedService service;
    std::filesystem::path cacheDir;
    engine::Ref<engine::Material> skyTemplate;
    engine::Ref<engine::Material> depthTemplate;
    engine::Ref<engine::MeshFilter> meshFilter;
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<vellacor::VellacorSkyboxMesh> mesh;
    engine::Ref<Generator> generator;

private:
    std::optional<support::TempFolder> temp;
};
