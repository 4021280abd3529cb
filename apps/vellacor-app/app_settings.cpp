/*
 * Reads and writes the remembered settings as JSON, both through File(), so loading and saving
 * agree on the place. Load starts from the defaults and lays the file's values over them, so a
 * missing key keeps its default; text that does not parse or a value of the wrong type sends the
 * whole file aside.
 */
#include "apps/vellacor-app/app_settings.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/io/file_system.hpp"

namespace vellacor::app {
namespace {
constexpr int kLargestSide = 16384;
}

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
            // The position is taken only as a pair of integers; with one coordinate missing, both
            // stay unset.
            if (w->contains("x") && w->contains("y") && (*w)["x"].is_number_integer() && (*w)["y"].is_number_integer()) {
                settings.window.x = (*w)["x"].get<int>();
                settings.window.y = (*w)["y"].get<int>();
            }
            // A width of 100 becomes 320 and one of 20000 becomes 16384. value() throws if the key
            // holds another type, such as a string, which leads to the handler below.
            settings.window.width = std::clamp(w->value("width", 1280), 320, kLargestSide);
            settings.window.height = std::clamp(w->value("height", 720), 240, kLargestSide);
            settings.window.maximized = w->value("maximized", false);
        }
        settings.muted = json.value("muted", false);
        settings.car = std::max(0, json.value("car", 0));
    } catch (const std::exception& e) {
        auto aside = file;
        aside += ".broken";
        // Moved away so that the next Save does not overwrite a file the user may want to repair.
        std::filesystem::rename(file, aside, error);
        engine::Log::Warning("The settings in " + file.string() + " could not be read (" + e.what() +
                             "); they are kept as " + aside.string() + " and the defaults are used.");
        // A new object, because settings may already hold some values from before the exception.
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
