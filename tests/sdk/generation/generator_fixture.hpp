#pragma once
// A playing frame loop, a fresh download cache and a small scene for the generator tests: the
// generator, a depth-mesh object (MeshFilter, MeshRenderer, VellacorSkyboxMesh) and the two
// material templates from the registered shaders. The reference Skybox service is started on
// loopback by the tests that need it. The generator's process-wide state is reset around each test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/io/file_system.hpp"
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
#include "service/skybox_service.hpp"

class GeneratorTest : public ::testing::Test {
protected:
    using Generator = vellacor::VellacorSkyboxGenerator;

    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        ResetShared();
        std::random_device random;
        cacheDir = std::filesystem::temp_directory_path() /
                   ("vellacor-generator-test-" + std::to_string(random()) + "-" + std::to_string(counter_++));
        engine::fs::CreateDirectories(cacheDir);
        engine::Application::SetTemporaryCachePath(cacheDir);
        loop = std::make_unique<engine::FrameLoop>();
    }

    // The loop goes first (the scene and its connections), then the service.
    void TearDown() override {
        loop.reset();
        service.reset();
        ResetShared();
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Application::SetTemporaryCachePath({});
        std::error_code ignored;
        std::filesystem::remove_all(cacheDir, ignored);
    }

    static void ResetShared() {
        Generator::SetVellacorClient(nullptr);
        Generator::SetConfiguration(std::nullopt);
        vellacor::VellacorAuthentication::cachedDefault.reset();
        vellacor::VellacorClientSettings::cachedDefault.reset();
        engine::RenderSettings::SetSkybox(nullptr);
    }

    // The service with jobs that finish at once (or after `stageSeconds` per running state).
    void StartService(double stageSeconds = 0, int rateLimit = 600) {
        service::ServiceOptions options;
        options.stageSeconds = stageSeconds;
        options.imageWidth = 256;
        options.rateLimit = rateLimit;
        options.testHooks = true;
        service = std::make_unique<service::SkyboxService>(options);
        service->Start();
    }
    vellacor::VellacorConfiguration ServiceConfiguration(std::string key = {}) const {
        return vellacor::VellacorConfiguration(key.empty() ? service->ApiKeys().front() : key,
                                               service->BaseUrl());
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

    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return loop->RunUntil(done, timeout);
    }
    // Runs the loop until `task` completes and returns its value (rethrowing its error).
    template <class T>
    T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        if (!RunUntil([&] { return task.IsCompleted(); }, timeout)) {
            throw std::runtime_error("the task did not complete in time");
        }
        return task.Result();
    }

    std::unique_ptr<service::SkyboxService> service;
    std::unique_ptr<engine::FrameLoop> loop;
    std::filesystem::path cacheDir;
    engine::Ref<engine::Material> skyTemplate;
    engine::Ref<engine::Material> depthTemplate;
    engine::Ref<engine::MeshFilter> meshFilter;
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<vellacor::VellacorSkyboxMesh> mesh;
    engine::Ref<Generator> generator;

private:
    static inline std::atomic<int> counter_{0};
};
