#include "apps/vellacor-app/app_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/io/file_system.hpp"

namespace vellacor::app {
namespace {
constexpr int kLargestSide = 16384;
// A window placed further out than this is off every screen; the bound keeps x + width in int.
constexpr int kFarthestPlace = 1 << 20;

// `key` of `object` as a whole number from `low` to `high` (`fallback` when absent). The bounds
// are applied in the JSON's own wide type: a number past int's range converted first would
// wrap or be undefined. Fractions are cut towards zero; a value that is not a number throws.
int BoundedInt(const nlohmann::json& object, const char* key, int fallback, int low, int high) {
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    if (found->is_number_unsigned()) {  // every literal without a sign, past int64 too
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(high)) return high;
        return std::clamp(static_cast<int>(value), low, high);
    }
    if (found->is_number_integer()) return static_cast<int>(std::clamp<std::int64_t>(found->get<std::int64_t>(), low, high));
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (std::isnan(value)) return fallback;
        return static_cast<int>(std::clamp<double>(value, low, high));
    }
    throw std::runtime_error(std::string("\"") + key + "\" is not a number");
}
}  // namespace

std::filesystem::path AppSettings::ConfigFolder() {
    if (auto xdg = engine::Application::GetEnvironmentVariable("XDG_CONFIG_HOME")) {
        std::filesystem::path folder(*xdg);
        if (folder.is_absolute()) return folder / "vellacor";
    }
    return engine::Application::HomeDirectory() / ".config" / "vellacor";
}

AppSettings AppSettings::Load() {
    AppSettings settings;
    const auto file = File();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return settings;
    try {
        const auto json = nlohmann::json::parse(engine::fs::ReadAllText(file));
        if (!json.is_object()) throw std::runtime_error("not a JSON object");
        if (auto w = json.find("window"); w != json.end() && w->is_object()) {
            if (w->contains("x") && w->contains("y") && (*w)["x"].is_number_integer() && (*w)["y"].is_number_integer()) {
                settings.window.x = BoundedInt(*w, "x", 0, -kFarthestPlace, kFarthestPlace);
                settings.window.y = BoundedInt(*w, "y", 0, -kFarthestPlace, kFarthestPlace);
            }
            settings.window.width = BoundedInt(*w, "width", 1280, 320, kLargestSide);
            settings.window.height = BoundedInt(*w, "height", 720, 240, kLargestSide);
            settings.window.maximized = w->value("maximized", false);
        }
        settings.muted = json.value("muted", false);
        settings.car = BoundedInt(json, "car", 0, 0, std::numeric_limits<int>::max());
        settings.maxFps = BoundedInt(json, "maxFps", 0, 0, 1000);
    } catch (const std::exception& e) {
        auto aside = file;
        aside += ".broken";
        std::filesystem::rename(file, aside, error);
        engine::Log::Warning("The settings in " + file.string() + " could not be read (" + e.what() +
                             "); they are kept as " + aside.string() + " and the defaults are used.");
        return AppSettings{};
    }
    return settings;
}

bool AppSettings::Save() const {
    nlohmann::json json;
    json["window"] = {{"width", window.width}, {"height", window.height}, {"maximized", window.maximized}};
    if (window.x && window.y) {
        json["window"]["x"] = *window.x;
        json["window"]["y"] = *window.y;
    }
    json["muted"] = muted;
    json["car"] = car;
    json["maxFps"] = maxFps;
    try {
        std::filesystem::create_directories(ConfigFolder());
        engine::fs::WriteAllTextAtomic(File(), json.dump(2) + "\n");
        return true;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("The settings could not be saved: ") + e.what());
        return false;
    }
}

}  // namespace vellacor::app
