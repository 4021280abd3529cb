/*
 * Picks the per-user data folder and, while the embedded service has no folder there yet, moves
 * its data in from an older place.
 */
#include "apps/vellacor-app/user_data_folder.hpp"

#include <system_error>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace vellacor::app {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDatabase = "service.sqlite";

void MoveFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return;
    // Another file system: copy next to the target, then put it in place in one rename.
    fs::path partial = to;
    partial += ".moving";
    // Clears what an interrupted copy left behind, so stale files can't mix into this one.
    fs::remove_all(partial);
    fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::rename(partial, to);
    // The data is in place by now, so a failed delete only logs a warning, whereas a failed copy
    // or rename above throws.
    fs::remove_all(from, error);
    if (error) engine::Log::Warning("the old data folder " + from.string() + " could not be removed: " + error.message());
}

}  // namespace

fs::path UserDataFolder::Path() {
    using engine::Application;
    if (auto dir = Application::GetEnvironmentVariable("VELLACOR_DATA_DIR"); dir && !dir->empty()) return *dir;
    // A relative value is skipped: XDG_DATA_HOME=data falls through to the folder under home.
    if (auto xdg = Application::GetEnvironmentVariable("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg) / "vellacor";
    return Application::HomeDirectory() / ".local" / "share" / "vellacor";
}

fs::path UserDataFolder::EmbeddedService(const fs::path& oldFolder) {
    fs::path folder = Path() / "embedded-service";
    std::error_code error;
    // Creates only the parent, which the rename needs; creating the folder itself here would make
    // the test below skip the move.
    fs::create_directories(folder.parent_path());
    if (!fs::exists(folder) && !oldFolder.empty() && fs::exists(oldFolder / kDatabase, error)) {
        engine::Log::Info("moving the embedded service's data from " + oldFolder.string() + " to " + folder.string());
        MoveFolder(oldFolder, folder);
    }
    fs::create_directories(folder);
    return folder;
}

}  // namespace vellacor::app
