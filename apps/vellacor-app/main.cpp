// vellacor-app: the generator scene with the embedded Skybox service (or another one), in a
// window or headless. See Usage() in app_options.cpp for the command line.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/vellacor-app/app_options.hpp"
#include "apps/vellacor-app/first_light_scene.hpp"
#include "engine/app/egl_headless_context.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/app/sdl_window.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/gpu/gl_kernels.hpp"
#include "engine/gpu/gl_render_target.hpp"
#include "engine/input/input.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/ui/screen.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "service/skybox_service.hpp"

namespace {
using vellacor::VellacorSkyboxGenerator;
using vellacor::app::AppOptions;

// Mesa's CPU rasterisers name themselves in the renderer string.
bool IsSoftwareRasteriser(std::string_view deviceName) {
    return deviceName.find("llvmpipe") != std::string_view::npos ||
           deviceName.find("softpipe") != std::string_view::npos;
}

vellacor::MeshDensity DensityNamed(const std::string& name) {
    if (name == "Low") return vellacor::MeshDensity::Low;
    if (name == "High") return vellacor::MeshDensity::High;
    if (name == "Epic") return vellacor::MeshDensity::Epic;
    return vellacor::MeshDensity::Medium;
}

// The first style of the catalogue with this id (families searched through), or the first
// enabled single style when no id is given.
vellacor::SkyboxStylePtr FindStyle(const VellacorSkyboxGenerator& generator, std::optional<int> id) {
    for (const auto& family : generator.AllModelStyleFamilies()) {
        if (!family) continue;
        std::vector<vellacor::SkyboxStylePtr> members;
        if (family->IsFamily()) {
            members = *family->FamilyStyles();
        } else {
            members.push_back(family);
        }
        for (const auto& style : members) {
            if (style && style->Status() != "disabled" && (!id || style->Id() == *id)) return style;
        }
    }
    return nullptr;
}

void WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
    auto png = engine::EncodePng(rgba.data(), width, height, 4);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!file) throw std::runtime_error("cannot write the screenshot '" + path + "'");
}

int Run(const AppOptions& options) {
    engine::FrameLoop loop;

    // The service: embedded unless another one is named. Its files stay in the app's cache folder.
    std::unique_ptr<service::SkyboxService> embedded;
    std::optional<vellacor::VellacorConfiguration> configuration;
    if (options.serviceUrl.empty()) {
        service::ServiceOptions serviceOptions;
        serviceOptions.dataDir = engine::Application::TemporaryCachePath() / "embedded-service";
        std::filesystem::create_directories(serviceOptions.dataDir);
        serviceOptions.database = (serviceOptions.dataDir / "service.sqlite").string();
        if (options.headless) serviceOptions.stageSeconds = 0.25;  // pictures need not wait for the show
        embedded = std::make_unique<service::SkyboxService>(serviceOptions);
        embedded->Start();
        configuration = vellacor::VellacorConfiguration(embedded->ApiKeys().front(), embedded->BaseUrl());
        engine::Log::Info("embedded Skybox service at " + embedded->BaseUrl());
    } else {
        std::string key;
        if (options.apiKey) {
            key = *options.apiKey;
        } else if (auto found = vellacor::VellacorAuthentication::Default(); found && found->Info()) {
            key = found->Info()->ApiKey();
        }
        configuration = vellacor::VellacorConfiguration(key, options.serviceUrl);
    }

    std::unique_ptr<engine::EglHeadlessContext> headless;
    std::unique_ptr<engine::SdlWindow> window;
    if (options.headless) {
        headless = engine::EglHeadlessContext::Create();
        engine::Input::SetScreen(options.width, options.height, 0.0f);
    } else {
        window = std::make_unique<engine::SdlWindow>(engine::SdlWindow::Options{"Vellacor", options.width, options.height});
    }
    auto device = engine::GlGraphicsDevice::Install();
    engine::Log::Info(std::string("graphics device: ") + std::string(device->Name()));
    auto screenSize = [&] {
        return window ? std::pair{window->DrawableWidth(), window->DrawableHeight()} : std::pair{options.width, options.height};
    };
    auto [width, height] = screenSize();
    auto target = std::make_unique<engine::GlRenderTarget>(
        width, height, engine::QualitySettings::ActiveColorSpace() == engine::ColorSpace::Linear);

    vellacor::app::SceneSettings settings;
    settings.configuration = configuration;
    // The scene wires the conversion kernel only where the GPU is real: on a software rasteriser
    // (Mesa's llvmpipe, softpipe) the kernel and the face read-back take ~0.5 s where the CPU
    // path takes ~10 ms for a 2048 cube.
    const bool softwareRasteriser = IsSoftwareRasteriser(device->Name());
    if (softwareRasteriser) engine::Log::Info("software rasteriser: panoramas are converted on the CPU");
    settings.cubemapKernel = device->SupportsComputeShaders() && !softwareRasteriser
                                 ? engine::GlKernels::PanoramicToCubemap()
                                 : nullptr;
    settings.cameraYaw = options.cameraYaw.value_or(0.0f);
    settings.cameraPitch = options.cameraPitch.value_or(0.0f);
    settings.cameraZoom = options.cameraZoom;
    settings.autoPan = !options.headless;  // pictures keep the aim they were given
    settings.showDepthMesh = options.depthMesh;
    settings.meshDensity = DensityNamed(options.meshDensity);
    settings.depthScale = options.depthScale;
    auto scene = vellacor::app::BuildFirstLightScene(settings);

    // Generation at start: once the catalogue is loaded, the prompt goes out with its style.
    bool wantGeneration = !options.prompt.empty();
    bool started = false, finished = !wantGeneration, failed = false;
    auto generator = scene.generator;
    auto camera = scene.demoCamera;
    generator->OnStateChanged.Subscribe([&](VellacorSkyboxGenerator::State state) {
        using State = VellacorSkyboxGenerator::State;
        if (state == State::NeedApiKey) {
            engine::Log::Error("no valid API key for the Skybox service: " + generator->LastError());
            failed = finished = true;
        } else if (state == State::Ready && wantGeneration && !started) {
            auto style = FindStyle(*generator, options.styleId);
            if (!style) {
                engine::Log::Error(options.styleId ? "no style with id " + std::to_string(*options.styleId)
                                                   : std::string("the catalogue has no style"));
                failed = finished = true;
                return;
            }
            started = true;
            if (style->Model()) generator->SetModelVersion(*style->Model());
            generator->SetSelectedStyle(style);
            generator->SetPrompt(options.prompt);
            engine::Log::Info("generating \"" + options.prompt + "\" in style " + style->Name());
            generator->GenerateSkybox();
        } else if (state == State::Ready && started && !finished) {
            finished = true;
            failed = !generator->LastError().empty();
            if (failed) engine::Log::Error("generation failed: " + generator->LastError());
            camera->ResetRotation();
        }
    });
    generator->Load();

    int framesShown = 0;
    loop.SetInputHook([&] {
        if (window) window->PollEvents();
        engine::Input::BeginFrame(engine::Time::UnscaledDeltaTime());
        engine::Screen::SetSize(engine::Input::ScreenWidth(), engine::Input::ScreenHeight());
        engine::Screen::SetDpi(engine::Input::ScreenDpi());
    });
    loop.SetRenderHook([&] {
        auto [w, h] = screenSize();
        target->Resize(w, h);
        device->Render(*scene.camera, *target);
        if (window) {
            target->BlitToDefault(w, h);
            window->SwapBuffers();
        }
        if (finished) ++framesShown;
    });

    int status = 0;
    if (options.headless) {
        bool done = loop.RunUntil([&] { return failed || (finished && framesShown >= options.frames); },
                                  std::chrono::minutes(5));
        if (!done) {
            engine::Log::Error("timed out before the world was shown");
            status = 1;
        }
        if (failed) status = 1;
        if (!options.screenshot.empty()) {
            WritePng(options.screenshot, target->ReadPixels(), target->Width(), target->Height());
            std::printf("%s\n", options.screenshot.c_str());
        }
    } else {
        loop.Run();
    }

    // GL objects go before the context; scene objects with the loop.
    target.reset();
    engine::SceneManager::ActiveScene().DestroyAll();
    engine::Object::ProcessDeferredDestroys();
    engine::GlGraphicsDevice::Uninstall();
    device.reset();
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    try {
        options = vellacor::app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellacor-app: %s\n%s", error.what(), vellacor::app::Usage());
        return 2;
    }
    if (options.help) {
        std::fputs(vellacor::app::Usage(), stdout);
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellacor-app: %s\n", error.what());
        return 1;
    }
}
