#pragma once
// Resources loaded by name ("mute", "unmute"): a registry of factories, then files under
// AssetsPath() ("<assets>/<name>.<ext>" or "<assets>/resources/<name>.<ext>") turned into
// objects by the loader registered for their extension (modules such as engine/render add
// loaders for images). A loaded resource is kept while it lives: loading it again returns the
// same object. Names are relative paths without "..".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"

namespace engine {

class Resources {
public:
    using Factory = std::function<Ref<Object>()>;
    using FileLoader = std::function<Ref<Object>(const std::filesystem::path& file)>;

    static void Register(std::string name, Factory factory);
    // `extension` with its dot: ".png".
    static void RegisterFileLoader(std::string extension, FileLoader loader);

    // The resource as a T, or none (with a warning) when nothing of that name and type exists.
    template <class T>
    static Ref<T> Load(std::string_view name) {
        return RefCast<T>(LoadObject(name));
    }
    static Ref<Object> LoadObject(std::string_view name);
    // The packaged file for `name` (exact file name first, then any extension), if any.
    static std::optional<std::filesystem::path> FindFile(std::string_view name);

    // Forgets factories, loaders and the loaded resources (destroying nothing).
    static void Reset();
};

}  // namespace engine
