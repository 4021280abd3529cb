#pragma once
// A playing frame loop, the reference service on loopback, the generator with its depth mesh, a
// 400 x 800 canvas with a dialog box, and the history browser and details popup built as the app
// builds them, driven through the UI test harness. Records are made over HTTP, as another client
// of the same key would make them. The generator's process-wide state is reset around each test.

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/io/file_system.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/shader.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "engine/ui/ui_theme.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "sdk/ui/dialog_box.hpp"
#include "tests/support/shared_state.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/temp_folder.hpp"

namespace paneltest {

class PanelTest : public ::testing::Test {
protected:
    using Generator = vellacor::VellacorSkyboxGenerator;
    using State = Generator::State;

    // Seconds a job spends in each running state: 0 finishes jobs at once; tests that need a
    // record still running choose a long stage and finish the others with AdvanceTime.
    virtual double StageSeconds() const { return 0; }

    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        support::ResetSdkSharedState();
        engine::Application::SetTemporaryCachePath(cache.Path());
        auto options = support::TestServiceOptions();
        options.stageSeconds = StageSeconds();
        options.imageWidth = 256;
        service.Start(options);
        Generator::SetConfiguration(vellacor::VellacorConfiguration(Key(), service->BaseUrl()));
        loop = std::make_unique<engine::FrameLoop>();
        engine::Screen::SetSize(400, 800);
        BuildScene();
        harness = std::make_unique<engine::UiTestHarness>([this](double dt) { loop->RunFrame(dt); });
    }

    // The loop goes first (the scene and its connections), then the service.
    void TearDown() override {
        harness.reset();
        loop.reset();
        service.Stop();
        support::ResetSdkSharedState();
        engine::SceneManager::Reset();
        engine::Screen::Reset();
        engine::Time::Reset();
        engine::Application::SetTemporaryCachePath({});
    }


    const std::string& Key() const { return service.Key(); }

    void BuildScene() {
        engine::BuildScope scope;
        auto skyTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap));
        auto depthTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kDepthMesh));
        auto meshObject = engine::GameObject::Create("Depth mesh");
        meshObject->AddComponent<engine::MeshFilter>();
        meshObject->AddComponent<engine::MeshRenderer>();
        mesh = meshObject->AddComponent<vellacor::VellacorSkyboxMesh>();
        auto generatorObject = engine::GameObject::Create("Generator");
        generator = generatorObject->AddComponent<Generator>();
        generator->SetSkyboxMesh(mesh);
        generator->SetSkyboxMaterialTemplate(skyTemplate);
        generator->SetDepthMaterialTemplate(depthTemplate);
        generator->SetCubemapFaceSize(64);
        generator->SetConfigurationAsset(vellacor::VellacorConfiguration(Key(), service->BaseUrl()));

        canvas = engine::UiFactory::CreateCanvas("Canvas");
        auto scrim = engine::UiFactory::CreatePanel("DialogScrim", canvas->GameObject(), {400, 800}, engine::UiTheme::Scrim());
        auto panel = engine::UiFactory::CreatePanel("DialogPopup", canvas->GameObject(), {320, 200}, engine::UiTheme::Surface());
        dialog = panel->GameObject().AddComponent<vellacor::DialogBox>();
        dialog->SetHeadlineText(engine::UiFactory::CreateLabel("HeadlineText", panel->GameObject(), ""));
        dialog->SetBodyText(engine::UiFactory::CreateLabel("BodyText", panel->GameObject(), ""));
        auto confirm = engine::UiFactory::CreateButton("ConfirmButton", panel->GameObject(), "Delete", {120, 48});
        confirm->GameObject().GetComponent<engine::RectTransform>()->SetAnchoredPosition({70, -60});
        auto cancel = engine::UiFactory::CreateButton("CancelButton", panel->GameObject(), "Cancel", {120, 48});
        cancel->GameObject().GetComponent<engine::RectTransform>()->SetAnchoredPosition({-70, -60});
        dialog->SetConfirmButton(confirm);
        dialog->SetCancelButton(cancel);
        dialog->SetScrim(engine::RefTo(scrim->GameObject()));
        scrim->GameObject().SetActive(false);
        panel->GameObject().SetActive(false);
        BuildPanels();
    }
    // The panels under test, built on `canvas` after the dialog.
    virtual void BuildPanels() {}

    // Loads the catalogue and waits for Ready.
    void WaitReady() {
        generator->Load();
        ASSERT_TRUE(RunUntil([&] { return generator->CurrentState() == State::Ready; })) << generator->LastError();
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return loop->RunUntil(done, timeout);
    }
    template <class T>
    T Await(const engine::Task<T>& task) {
        return support::Await(*loop, task);
    }

    // --- records, made over HTTP with the test's key ---
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", service->Port());
        client.set_keep_alive(false);
        return client;
    }
    httplib::Headers Auth() const { return {{"x-api-key", Key()}}; }
    // Asks for a skybox; returns its record as the service answered.
    nlohmann::json Create(const std::string& prompt, const std::string& extraFields = {}) {
        std::string body = "prompt=" + httplib::detail::encode_query_param(prompt) + extraFields;
        auto result = Client().Post("/api/v1/skybox", Auth(), body, "application/x-www-form-urlencoded");
        if (!result || result->status != 200) {
            ADD_FAILURE() << "generation refused: " << (result ? result->body : "no reply");
            return nullptr;
        }
        return nlohmann::json::parse(result->body);
    }
    nlohmann::json Read(std::int64_t id) {
        auto result = Client().Get(("/api/v1/imagine/requests/" + std::to_string(id)).c_str(), Auth());
        if (!result || result->status != 200) return nullptr;
        return nlohmann::json::parse(result->body)["request"];
    }
    static bool IsFinal(const nlohmann::json& record) {
        auto status = record["status"].get<std::string>();
        return status == "complete" || status == "error" || status == "abort";
    }
    // Waits (bounded) until the record has left the running states; returns its final record.
    nlohmann::json Finish(std::int64_t id) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            auto record = Read(id);
            if (record.is_null() || IsFinal(record) || std::chrono::steady_clock::now() > deadline) return record;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // `count` finished skyboxes with prompts "<prefix> 1".., the newest last.
    std::vector<nlohmann::json> CreateFinished(int count, const std::string& prefix = "world") {
        std::vector<nlohmann::json> records;
        for (int k = 1; k <= count; ++k) {
            auto created = Create(prefix + " " + std::to_string(k));
            if (created.is_null()) break;
            if (StageSeconds() > 0) service->AdvanceTime(StageSeconds() * 4);
            records.push_back(Finish(created["id"].get<std::int64_t>()));
        }
        return records;
    }

    support::TempFolder cache{"panel-test-cache"};
    support::EmbeddedService service;
    std::unique_ptr<engine::FrameLoop> loop;
    std::unique_ptr<engine::UiTestHarness> harness;
    engine::Ref<vellacor::VellacorSkyboxMesh> mesh;
    engine::Ref<Generator> generator;
    engine::Ref<engine::Canvas> canvas;
    engine::Ref<vellacor::DialogBox> dialog;
};

}  // namespace paneltest
