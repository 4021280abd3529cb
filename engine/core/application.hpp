#pragma once
// Facts about the running application: playing or editing, its folders, the environment, and
// opening an address in the system browser.
//
// TemporaryCachePath(): SetTemporaryCachePath(), else $VELLACOR_CACHE_DIR, else
//   $XDG_CACHE_HOME/vellacor (when absolute), else $HOME/.cache/vellacor; created on first use.
// AssetsPath(): SetAssetsPath(), else $VELLACOR_ASSETS_DIR, else "assets" next to the
//   executable, else <executable>/../share/vellacor/assets, else <install prefix>/share/vellacor/assets.
// OpenURL(): accepts http, https and mailto addresses only, and hands them to the opener: by
//   default `xdg-open` (or the program named by $VELLACOR_URL_OPENER) spawned with the address as
//   its one argument, never through a shell.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Application {
public:
    // This build is never an editor.
    static bool IsEditor() { return false; }
    // True while the frame loop runs.
    static bool IsPlaying();

    static std::filesystem::path TemporaryCachePath();
    static void SetTemporaryCachePath(std::filesystem::path path);  // empty: back to default
    static std::filesystem::path WorkingDirectory();
    static std::filesystem::path HomeDirectory();
    static std::optional<std::string> GetEnvironmentVariable(const std::string& name);

    static std::filesystem::path AssetsPath();
    static void SetAssetsPath(std::filesystem::path path);  // empty: back to default
    // The folder of the running executable.
    static std::filesystem::path ExecutableDirectory();

    using UrlOpener = std::function<void(const std::string& url)>;
    // Returns false (with a warning) for an address it will not open.
    static bool OpenURL(const std::string& url);
    static void SetUrlOpener(UrlOpener opener);  // nullptr: back to xdg-open
    static bool IsOpenableUrl(std::string_view url);

    // Asks the frame loop to stop after the current frame.
    static void Quit();
    static bool IsQuitRequested();
    static void ClearQuitRequest();
};

}  // namespace engine
