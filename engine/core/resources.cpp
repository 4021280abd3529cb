/*
 * Turns a resource name into an object and remembers the result in one shared state. LoadObject
 * tries the cache, then the factory registered under the name, then a packaged file whose
 * extension has a loader. Factories and loaders have to be registered before the load that needs
 * them; a later registration does not replace an object already cached.
 */
#include "engine/core/resources.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {
namespace fs = std::filesystem;

struct ResourceState {
    std::map<std::string, Resources::Factory, std::less<>> factories;
    std::map<std::string, Resources::FileLoader, std::less<>> loaders;
    std::map<std::string, Ref<Object>, std::less<>> loaded;
};
ResourceState& R() {
    static ResourceState state;
    return state;
}

// Tests whole path components: "icons/../mute" is refused, while "a..b" passes.
bool IsSafeName(std::string_view name) {
    if (name.empty()) return false;
    fs::path path{std::string(name)};
    if (path.is_absolute()) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}
}  // namespace

void Resources::Register(std::string name, Factory factory) {
    R().factories[std::move(name)] = std::move(factory);
}

void Resources::RegisterFileLoader(std::string extension, FileLoader loader) {
    R().loaders[std::move(extension)] = std::move(loader);
}

std::optional<fs::path> Resources::FindFile(std::string_view name) {
    if (!IsSafeName(name)) return std::nullopt;
    auto assets = Application::AssetsPath();
    std::error_code error;
    for (const auto& base : {assets, assets / "resources"}) {
        auto exact = base / std::string(name);
        if (fs::is_regular_file(exact, error)) return exact;
        auto folder = exact.parent_path();
        // For "icons/mute" this looks in the icons folder for files whose name without its last
        // extension is "mute", such as mute.png.
        auto stem = exact.filename().string();
        if (!fs::is_directory(folder, error)) continue;
        std::vector<fs::path> matches;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file(error) && entry.path().stem() == stem)
                matches.push_back(entry.path());
        }
        // Directory order is unspecified, so the smallest path is taken: mute.jpg wins over
        // mute.png on every run.
        if (!matches.empty()) return *std::min_element(matches.begin(), matches.end());
    }
    return std::nullopt;
}

Ref<Object> Resources::LoadObject(std::string_view name) {
    auto& r = R();
    if (!IsSafeName(name)) {
        Log::Error("Resource name \"" + std::string(name) + "\" is not a relative name");
        return {};
    }
    if (auto cached = r.loaded.find(name); cached != r.loaded.end()) {
        // An entry whose object is gone tests false and is dropped, so the resource is made anew
        // below.
        if (cached->second) return cached->second;
        r.loaded.erase(cached);
    }
    Ref<Object> object;
    if (auto factory = r.factories.find(name); factory != r.factories.end()) {
        object = factory->second();
    } else if (auto file = FindFile(name)) {
        auto loader = r.loaders.find(file->extension().string());
        if (loader != r.loaders.end()) object = loader->second(*file);
    }
    if (!object) {
        Log::Warning("Resource \"" + std::string(name) + "\" was not found");
        return {};
    }
    // Only successes are stored, so a failed name is tried again on the next call.
    r.loaded[std::string(name)] = object;
    return object;
}

void Resources::Reset() {
    auto& r = R();
    r.factories.clear();
    r.loaders.clear();
    r.loaded.clear();
}

}  // namespace engine
