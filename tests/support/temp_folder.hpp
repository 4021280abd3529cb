#pragma once
// A fresh empty folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <string>
#include <vector>

namespace support {

class TempFolder {
public:
    // `label` names the folder for whoever finds one left behind by a crashed test.
    explicit TempFolder(const std::string& label = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's canonical path (no symbolic link in it, so paths compare as given out).
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // The names in `folder` (default: the root), sorted, to see that nothing was left behind.
    std::vector<std::string> Names(const std::filesystem::path& folder = {}) const;

private:
    std::filesystem::path path_;
};

}  // namespace support
