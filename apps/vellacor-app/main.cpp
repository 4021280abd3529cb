// vellacor-app: the app's scenes with the embedded Skybox service (or another one), in a window
// or headless. See Usage() in app_options.cpp for the command line and app_scenes.cpp for the
// choice of scene.

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/vellacor-app/app_options.hpp"
#include "apps/vellacor-app/app_scene.hpp"
#include "apps/vellacor-app/app_settings.hpp"
#include "apps/vellacor-app/frame_rate.hpp"
#include "apps/vellacor-app/frame_stats_file.hpp"
#include "apps/vellacor-app/launch_clock.hpp"
#include "apps/vellacor-app/shell_app.hpp"
#include "apps/vellacor-app/user_data_folder.hpp"
#include "engine/app/frame_composer.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/app/script_runner.hpp"
#include "engine/app/sdl_window.hpp"
#include "engine/async/usable_cpus.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/gpu/gl_kernels.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "service/skybox_service.hpp"

#include <epoxy/gl.h>

namespace {
using vellacor::app::AppOptions;
using vellacor::app::AppSettings;
using vellacor::app::FrameRate;
using vellacor::app::FrameRateChoice;

// A window can be shown: an X or Wayland display is named, or SDL is told which video driver to
// use (offscreen, kmsdrm, ...), which is then the caller's choice.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The X11 class of the window: StartupWMClass in packaging/vellacor-app.desktop.
constexpr const char* kWindowClass = "vellacor-app";

// Mesa's CPU rasterisers name themselves in the renderer string.
bool IsSoftwareRasteriser(std::string_view deviceName) {
    return deviceName.find("llvmpipe") != std::string_view::npos ||
           deviceName.find("softpipe") != std::string_view::npos;
}

void WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
    auto png = engine::EncodePng(rgba.data(), width, height, 4);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!file) throw std::runtime_error("cannot write the screenshot '" + path + "'");
}

// The embedded service, its database and files in the user's data folder (so a later start finds
// the history and the pictures it painted). Runs on a thread of its own beside the making of the
// graphics context.
std::unique_ptr<service::SkyboxService> StartEmbeddedService(const AppOptions& options,
                                                             const std::filesystem::path& cacheFolder) {
    service::ServiceOptions serviceOptions;
    try {
        serviceOptions.dataDir = vellacor::app::UserDataFolder::EmbeddedService(cacheFolder / "embedded-service");
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("the data folder cannot be used (") + error.what() +
                                 "); name another with VELLACOR_DATA_DIR or XDG_DATA_HOME");
    }
    serviceOptions.database = (serviceOptions.dataDir / "service.sqlite").string();
    if (options.headless) serviceOptions.stageSeconds = 0.25;  // pictures need not wait for the show
    // One client (the app, a few parallel downloads at most): a few threads, not a server's pool.
    serviceOptions.serverThreads = 6;
    // Its only client is this app on loopback: the per-address bound, which keeps one peer from
    // holding a public service's connections, would refuse the app's own parallel downloads
    // (history thumbnails, style previews) with 503.
    serviceOptions.connectionsPerAddress = 0;
    auto embedded = std::make_unique<service::SkyboxService>(serviceOptions);
    embedded->Start();
    engine::Log::Info("embedded Skybox service at " + embedded->BaseUrl());
    return embedded;
}

// The embedded service unless another one is named.
std::optional<vellacor::VellacorConfiguration> ConnectService(const AppOptions& options,
                                                              const std::unique_ptr<service::SkyboxService>& embedded) {
    if (embedded) return vellacor::VellacorConfiguration(embedded->ApiKeys().front(), embedded->BaseUrl());
    std::string key;
    if (options.apiKey) {
        key = *options.apiKey;
    } else if (auto found = vellacor::VellacorAuthentication::Default(); found && found->Info()) {
        key = found->Info()->ApiKey();
    }
    return vellacor::VellacorConfiguration(key, options.serviceUrl);
}

// Runs the --script steps against the live UI, one real-time frame at a time (paced as the loop
// paces its frames), and reports the first step that cannot be done.
int RunScript(const AppOptions& options, engine::FrameLoop& loop, engine::FrameComposer& composer,
              vellacor::app::AppScene& scene) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    engine::ScriptRunner runner([&] {
        auto interval = std::chrono::duration<double>(loop.FrameInterval());
        auto elapsed = std::chrono::duration<double>(Clock::now() - last);
        if (elapsed < interval) std::this_thread::sleep_for(interval - elapsed);
        auto now = Clock::now();
        double delta = std::chrono::duration<double>(now - last).count();
        last = now;
        loop.RunFrame(std::min(delta, 0.1));
    });
    runner.SetScreenshot([&](const std::filesystem::path& file) {
        WritePng(file.string(), composer.ReadPixels(), composer.Width(), composer.Height());
    });
    scene.AddScriptSteps(runner);
    // What the command line asked for (a world generated with --prompt) is on show.
    runner.RegisterStep("wait-world", {1}, [&scene](engine::ScriptRunner& r, const engine::ScriptStep& step) {
        r.WaitUntil([&] { return scene.Ready() || scene.Failed(); }, step.Seconds(0), "the world to be shown");
        if (scene.Failed()) throw engine::ScriptError("the world could not be shown (the log says why)");
    });
    try {
        auto steps = runner.ParseFile(options.script);
        runner.WaitUntil([&] { return scene.StartingSkyPainted(); }, 60, "the starting sky to be painted");
        runner.Run(steps);
    } catch (const engine::ScriptError& error) {
        std::fprintf(stderr, "vellacor-app: %s: %s\n", options.script.c_str(), error.what());
        return 1;
    }
    return 0;
}

// Mesa's llvmpipe starts a rasteriser thread and a compute thread per CPU it finds; past eight a
// 1280 x 720 frame gains little, and each thread is one more at rest. The user's own setting
// wins. Must run before the first GL context is made.
void ChooseSoftwareRasteriserThreads() {
    if (std::getenv("LP_NUM_THREADS")) return;
    const unsigned threads = std::clamp(engine::UsableCpus(), 1u, 8u);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

int Run(const AppOptions& options) {
    ChooseSoftwareRasteriserThreads();
    engine::FrameLoop loop;
    // The embedded service starts while the window or context is made: both take a while.
    std::future<std::unique_ptr<service::SkyboxService>> starting;
    if (options.serviceUrl.empty()) {
        starting = std::async(std::launch::async, StartEmbeddedService, std::cref(options),
                              engine::Application::TemporaryCachePath());
    }

    std::unique_ptr<engine::SdlWindow> window;
    std::optional<AppSettings> settings;  // remembered by windowed runs only: pictures stay repeatable
    std::unique_ptr<engine::FrameComposer> composer;
    if (options.headless) {
        composer = engine::FrameComposer::Headless(options.width, options.height);
    } else {
        // A window opens where it was left, as large as it was (unless --size says otherwise).
        settings = AppSettings::Load();
        engine::SdlWindow::Options windowOptions;
        windowOptions.width = options.width;
        windowOptions.height = options.height;
        if (!options.sizeGiven) {
            windowOptions.width = settings->window.width;
            windowOptions.height = settings->window.height;
            windowOptions.x = settings->window.x;
            windowOptions.y = settings->window.y;
            windowOptions.maximized = settings->window.maximized;
        }
        // The window's class is what the desktop entry's StartupWMClass names (and on Wayland the
        // application id), whatever the executable is called. SDL 2.26 reads these from the
        // environment only (SDL_SetHint does not reach them); a value the user set stays.
        setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
        window = std::make_unique<engine::SdlWindow>(windowOptions);
        composer = engine::FrameComposer::ForWindow(*window);
    }
    composer->Attach(loop);
    // The start-up line: the first frame that shows the UI, finished (and in a window, shown).
    bool firstFrameShown = false;
    loop.SetRenderHook([&] {
        composer->Compose();
        if (firstFrameShown || composer->LastFrame().canvases == 0) return;
        firstFrameShown = true;
        glFinish();
        engine::Log::Info("first frame with the UI after " +
                          std::to_string(std::lround(vellacor::app::MillisecondsSinceLaunch())) + " ms");
    });
    std::unique_ptr<service::SkyboxService> embedded = starting.valid() ? starting.get() : nullptr;
    auto configuration = ConnectService(options, embedded);
    auto& device = composer->Device();
    engine::Log::Info(std::string("graphics device: ") + std::string(device.Name()));

    // The conversion kernel only where the GPU is real: on a software rasteriser (Mesa's
    // llvmpipe, softpipe) the kernel and the face read-back take ~0.5 s where the CPU path takes
    // ~10 ms for a 2048 cube.
    const bool softwareRasteriser = IsSoftwareRasteriser(device.Name());
    if (softwareRasteriser) engine::Log::Info("software rasteriser: panoramas are converted on the CPU");
    vellacor::app::AppContext context{options, configuration,
                                      device.SupportsComputeShaders() && !softwareRasteriser
                                          ? engine::GlKernels::PanoramicToCubemap()
                                          : nullptr,
                                      loop, *composer};
    if (settings) vellacor::app::ApplyShellSettings(*settings);
    auto scene = vellacor::app::BuildAppScene(context);

    int status = 0;
    if (!options.script.empty()) {
        status = RunScript(options, loop, *composer, *scene);
    } else if (options.headless || !options.screenshot.empty()) {
        // Frames are counted once the scene shows what it was asked to.
        int framesShown = 0;
        bool done = loop.RunUntil(
            [&] {
                if (scene->Ready()) ++framesShown;
                return scene->Failed() || (scene->Ready() && framesShown > options.frames);
            },
            std::chrono::minutes(5));
        if (!done) {
            engine::Log::Error("timed out before the world was shown");
            status = 1;
        }
        if (scene->Failed()) status = scene->KeyRefused() ? 3 : 1;
        if (!options.screenshot.empty()) {
            WritePng(options.screenshot, composer->ReadPixels(), composer->Width(), composer->Height());
            std::printf("%s\n", options.screenshot.c_str());
        }
    } else {
        // A person's session: frames only when the picture changes, at most the frame cap.
        FrameRateChoice choice;
        choice.option = options.maxFps;
        choice.setting = settings ? settings->maxFps : 0;
        choice.displayRate = window ? window->RefreshRate() : 0;
        choice.onBattery = FrameRate::OnBattery();
        const int fps = FrameRate::Choose(choice);
        loop.SetFrameInterval(1.0 / fps);
        loop.SetRestWhenIdle(true);
        composer->SetDrawOnlyChanges(true);
        engine::Log::Info("window open, at most " + std::to_string(fps) + " frames a second" +
                          (choice.onBattery && !options.maxFps ? " (on battery)" : ""));
        vellacor::app::FrameStatsFile stats(loop, *composer);
        loop.Run();
    }

    if (settings && window) {
        const auto geometry = window->CurrentGeometry();
        settings->window.maximized = geometry.maximized;
        if (!geometry.maximized) {
            settings->window = {geometry.x, geometry.y, geometry.width, geometry.height, false};
        }
        vellacor::app::CollectShellSettings(*settings);
        settings->Save();
    }
    // Scene objects first (their GL objects go with them), then the composer, then the window.
    scene.reset();
    engine::SceneManager::DestroyAllScenes();
    engine::Object::ProcessDeferredDestroys();
    composer.reset();
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    // Panoramas, depth maps, decode buffers and request bodies of 1 MB and more get pages of
    // their own, given back when freed. glibc's default raises its threshold up to 32 MB after
    // the first large free, so a generation's 25 MB buffers then stay in the heap for good
    // (~100 MB more at the peak of a session with a remix).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Dates in the history and the details popup are written as the user's locale writes them.
    // Only LC_TIME: numbers in files, addresses and scripts keep the C locale's decimal point.
    std::setlocale(LC_TIME, "");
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
    if (options.version) {
        std::printf("vellacor-app %s\n", VELLACOR_VERSION);
        return 0;
    }
    // Without a display SDL falls back to a driver that shows nothing, and the app would wait
    // for ever behind an invisible window.
    if (!options.headless && !HasDisplay()) {
        std::fprintf(stderr,
                     "vellacor-app: there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set); to render without one: vellacor-app --headless --screenshot FILE.png\n");
        return 2;
    }
    // Found out now, not after the window, the service and its files are made.
    if (!options.script.empty()) {
        // A folder opens as a file would; it is found here too, before anything is made.
        std::error_code ignored;
        const bool folder = std::filesystem::is_directory(options.script, ignored);
        if (folder || !std::ifstream(options.script, std::ios::binary)) {
            std::fprintf(stderr, "vellacor-app: cannot read the script '%s': %s\n", options.script.c_str(),
                         std::strerror(folder ? EISDIR : errno));
            return 2;
        }
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellacor-app: %s\n", error.what());
        return 1;
    }
}
