#pragma once
// Where the app keeps what the user made: the embedded service's database and files (history,
// favourites, the pictures they name). $VELLACOR_DATA_DIR, else $XDG_DATA_HOME/vellacor (when
// absolute), else $HOME/.local/share/vellacor. Earlier versions kept the embedded service under
// the cache folder, which cache cleaners empty; the first start after the update moves it over.

#include <filesystem>

namespace vellacor::app {

class UserDataFolder {
public:
    static std::filesystem::path Path();

    // The embedded service's folder inside Path(), created. When it does not exist yet and
    // `oldFolder` holds a database, that folder is moved here first: renamed where both lie on one
    // file system, else copied beside the target, renamed into place and only then removed, so an
    // interrupted move leaves the old folder whole and is done again on the next start.
    static std::filesystem::path EmbeddedService(const std::filesystem::path& oldFolder);
};

}  // namespace vellacor::app
