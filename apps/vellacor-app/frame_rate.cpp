/*
 * Settles the frame cap from the sources the caller gathered, and reads the battery state from
 * small one-word files, one folder per power supply.
 */
#include "apps/vellacor-app/frame_rate.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace vellacor::app {
namespace {
std::string ReadWord(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}
}  // namespace

int FrameRate::Choose(const FrameRateChoice& choice) {
    if (choice.option) return std::clamp(*choice.option, 1, 1000);
    // On battery a setting of 144 becomes 30, while one of 24 stays 24.
    int fps = choice.setting > 0 ? choice.setting : choice.displayRate > 0 ? choice.displayRate : kFallbackFps;
    fps = std::clamp(fps, 1, 1000);
    if (choice.onBattery) fps = std::min(fps, kBatteryFps);
    return fps;
}

bool FrameRate::OnBattery(const std::filesystem::path& folder) {
    std::error_code error;
    bool discharging = false;
    // A missing folder sets error and gives an empty range, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string type = ReadWord(entry.path() / "type");
        // An online adapter settles it, whatever batteries were seen before.
        if (type == "Mains" && ReadWord(entry.path() / "online") == "1") return false;
        if (type == "Battery" && ReadWord(entry.path() / "status") == "Discharging") discharging = true;
    }
    return discharging;
}

}  // namespace vellacor::app
