#pragma once
// The generator screen as the app builds it, driven through the UI test harness: a playing frame
// loop, a fresh download cache, the reference service on loopback (started by the tests that
// talk to it), the generator with its depth mesh and camera, and the screen built on them on a
// 1280 x 720 screen. The generator's process-wide state is reset around each test.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/app/app_script_ui.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/shader.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/screen_keyboard.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "tests/support/shared_state.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace screentest {

using Generator = vellacor::VellacorSkyboxGenerator;
using State = Generator::State;

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        support::ResetSdkSharedState();
        engine::Application::SetTemporaryCachePath(cache.Path());
        engine::Screen::SetSize(1280, 720);
        loop = std::make_unique<engine::FrameLoop>();
    }
    void TearDown() override {
        // A generation still running (or cancelled but not yet past its next poll) is given the
        // time to withdraw its job, so that it ends before the loop goes instead of staying
        // suspended.
        if (generator && service && loop) {
            if (generator->CurrentState() == State::Generating) generator->Cancel();
            if (!NoJobRunning()) {
                RunUntil([&] { return NoJobRunning(); }, std::chrono::seconds(10));
                RunUntil([] { return false; }, std::chrono::milliseconds(300));
            }
        }
        harness.reset();
        loop.reset();
        service.Stop();
        support::ResetSdkSharedState();
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Screen::Reset();
        engine::ScreenKeyboard::Close();
        engine::Application::SetTemporaryCachePath({});
    }

    // The service with jobs that spend `stageSeconds` in each running state.
    void StartService(double stageSeconds = 0) {
        auto options = support::TestServiceOptions();
        options.stageSeconds = stageSeconds;
        service.Start(options);
    }

    // The scene and the screen; the generator talks to the service (at serviceUrl when set: a
    // proxy in front of it) with `key` (the service's own when empty), or has no configuration at
    // all when no service runs.
    void Build(std::string key = {}) {
        {
            engine::BuildScope build;
            auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap));
            auto depth = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kDepthMesh));
            auto meshObject = engine::GameObject::Create("Depth Mesh");
            meshObject->AddComponent<engine::MeshFilter>();
            meshObject->AddComponent<engine::MeshRenderer>();
            mesh = meshObject->AddComponent<vellacor::VellacorSkyboxMesh>();
            auto cameraObject = engine::GameObject::Create("Main Camera");
            cameraObject->AddComponent<engine::Camera>();
            camera = cameraObject->AddComponent<vellacor::VellaDemoCamera>();
            auto generatorObject = engine::GameObject::Create("Generator");
            generator = generatorObject->AddComponent<Generator>();
            if (service) {
                generator->SetConfigurationAsset(vellacor::VellacorConfiguration(
                    key.empty() ? service.Key() : key, serviceUrl.empty() ? service.BaseUrl() : serviceUrl));
            }
            generator->SetSkyboxMesh(mesh);
            generator->SetSkyboxMaterialTemplate(sky);
            generator->SetDepthMaterialTemplate(depth);
            generator->SetCubemapFaceSize(32);
        }
        vellacor::GeneratorScreenSettings settings;
        settings.generator = generator;
        settings.skyboxMesh = mesh;
        settings.demoCamera = camera;
        screen = vellacor::BuildGeneratorScreen(settings);
        manager = screen.manager;
        harness = std::make_unique<engine::UiTestHarness>([this](double delta) { loop->RunFrame(delta); });
        harness->Step(2);
    }

    // How many records the service holds for its key (-1 when it does not answer).
    int RecordCount() {
        httplib::Client client("127.0.0.1", service.Port());
        auto result = client.Get("/api/v1/imagine/myRequests?limit=1", httplib::Headers{{"x-api-key", service.Key()}});
        if (!result || result->status != 200) return -1;
        auto page = nlohmann::json::parse(result->body, nullptr, false);
        return page.is_discarded() ? -1 : page.value("totalCount", -1);
    }

    // True when no job of the service's key is still running.
    bool NoJobRunning() {
        httplib::Client client("127.0.0.1", service.Port());
        auto result = client.Get("/api/v1/imagine/myRequests?limit=100", httplib::Headers{{"x-api-key", service.Key()}});
        if (!result || result->status != 200) return false;
        auto page = nlohmann::json::parse(result->body, nullptr, false);
        if (page.is_discarded()) return false;
        for (const auto& record : page["data"]) {
            auto status = record["status"].get<std::string>();
            if (status == "pending" || status == "dispatched" || status == "processing") return false;
        }
        return true;
    }

    // Builds against the running service and waits for the catalogue.
    void BuildReady() {
        Build();
        ASSERT_TRUE(RunUntil([&] { return generator->CurrentState() == State::Ready; })) << generator->LastError();
        harness->Step(2);
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return loop->RunUntil(done, timeout);
    }

    // The first style of the catalogue with this id, families searched through.
    vellacor::SkyboxStylePtr StyleWithId(int id) const {
        for (const auto& entry : generator->AllModelStyleFamilies()) {
            if (!entry) continue;
            if (entry->Id() == id) return entry;
            if (entry->IsFamily())
                for (const auto& member : *entry->FamilyStyles())
                    if (member && member->Id() == id) return member;
        }
        return nullptr;
    }

    // By name or path, as scripts find objects (engine/app/app_script_ui.hpp).
    engine::GameObject& Get(std::string_view name) const {
        engine::GameObject* found = engine::ScriptUi::Find(name);
        if (!found) throw std::out_of_range("no object \"" + std::string(name) + "\"");
        return *found;
    }
    bool Active(std::string_view name) const { return engine::ScriptUi::FindActive(name) != nullptr; }
    void Click(std::string_view name) { harness->Click(Get(name)); }
    // The text of the label on or first below the named object.
    std::string TextOf(std::string_view name) const {
        auto label = Get(name).GetComponentInChildren<engine::Label>(true);
        return label ? label->Text() : std::string("<no label>");
    }
    engine::Color ColorOf(std::string_view name) const {
        auto label = Get(name).GetComponentInChildren<engine::Label>(true);
        return label ? label->Color() : engine::Color::Clear();
    }
    bool Interactable(std::string_view name) const {
        auto selectable = Get(name).GetComponent<engine::Selectable>();
        return selectable && selectable->IsInteractable();
    }
    // Focuses the field with a click and types, as a user would, then lets the prompt box grow
    // (a frame) and the layout follow (a frame) before anything else is pressed.
    void TypeInto(std::string_view name, const std::string& text) {
        Click(name);
        harness->Type(text);
        harness->Step(2);
    }
    void ClearAndType(std::string_view name, const std::string& text) {
        Click(name);
        auto field = Get(name).GetComponent<engine::InputField>();
        while (field && !field->Text().empty()) harness->Key(engine::UiKey::Backspace);
        if (!text.empty()) harness->Type(text);
        harness->Step(2);
    }

    support::TempFolder cache{"screen-test"};
    support::EmbeddedService service;
    std::unique_ptr<engine::FrameLoop> loop;
    std::unique_ptr<engine::UiTestHarness> harness;
    std::string serviceUrl;  // where the generator reaches the service; its own address when empty
    engine::Ref<vellacor::VellacorSkyboxMesh> mesh;
    engine::Ref<vellacor::VellaDemoCamera> camera;
    engine::Ref<Generator> generator;
    vellacor::GeneratorScreen screen;
    engine::Ref<vellacor::RuntimeGuiManager> manager;
};

}  // namespace screentest
