#pragma once
// How many frames a second the app draws at most while something moves: the command line's
// --max-fps, else settings.json's "maxFps", else the display's refresh rate (60 where it does not
// say); at most 30 while the machine runs on battery, unless --max-fps asked for more. A scene at
// rest draws nothing at all (FrameLoop::SetRestWhenIdle).

#include <filesystem>
#include <optional>

namespace vellacor::app {

struct FrameRateChoice {
    std::optional<int> option;  // --max-fps
    int setting = 0;            // settings.json, 0: none
    int displayRate = 0;        // Hz, 0: unknown
    bool onBattery = false;
};

class FrameRate {
public:
    static constexpr int kBatteryFps = 30;
    static constexpr int kFallbackFps = 60;

    static int Choose(const FrameRateChoice& choice);
    // True when the power supplies under `folder` (/sys/class/power_supply) say the machine runs
    // on its battery: no mains adapter online and a battery discharging. No supplies (a desktop,
    // a container): false.
    static bool OnBattery(const std::filesystem::path& folder = "/sys/class/power_supply");
};

}  // namespace vellacor::app
