/*
 * Makes a uniquely named directory under the system's temporary path and ties its lifetime to the
 * object.
 */
#include "tests/support/temp_folder.hpp"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace support {

TempFolder::TempFolder(const std::string& label) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("vellacor-" + label + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so afterwards `pattern` holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
    // Without the error code, a failed removal would throw out of the destructor and terminate the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? path_ : folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace support
