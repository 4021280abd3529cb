#pragma once
// What vellacor-app remembers between runs: the window's place and size, whether sound was
// muted, the car last chosen and the frame cap ("maxFps", 0 for the display's rate). Kept as
// JSON in the user's configuration folder, $XDG_CONFIG_HOME/vellacor/settings.json ($HOME/.config/vellacor when XDG_CONFIG_HOME is unset
// or not absolute); the download cache lives in $XDG_CACHE_HOME/vellacor (Application's
// temporary cache path). A file that cannot be read is kept aside as settings.json.broken (with
// a warning) and the defaults are used; saving replaces the file atomically.

#include <filesystem>
#include <optional>

namespace vellacor::app {

struct AppSettings {
    struct Window {
        std::optional<int> x, y;
        int width = 1280;
        int height = 720;
        bool maximized = false;
    };
    Window window;
    bool muted = false;
    int car = 0;
    // Frames a second at most while something moves; 0: the display's refresh rate.
    int maxFps = 0;

    static std::filesystem::path ConfigFolder();
    static std::filesystem::path File() { return ConfigFolder() / "settings.json"; }
    static AppSettings Load();
    // Returns false (with a warning) when the file cannot be written.
    bool Save() const;
};

}  // namespace vellacor::app
