#pragma once
// Where the service keeps the files it serves (panoramas, depth maps, thumbnails, exports, style
// previews): a folder on disk for one instance, or the database itself when several instances on
// several machines serve one service and share no disk. Names are the service's own
// ([A-Za-z0-9._-]); writes replace a file whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace service {

class FileStore {
public:
    virtual ~FileStore() = default;
    virtual void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) = 0;
    virtual bool HasFile(const std::string& name) = 0;
    // Removing a missing file is not an error.
    virtual void RemoveFile(const std::string& name) = 0;
};

// Files in a folder, each written through a temporary file and renamed into place.
class DiskFileStore final : public FileStore {
public:
    explicit DiskFileStore(std::filesystem::path folder);
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) override;
    bool HasFile(const std::string& name) override;
    void RemoveFile(const std::string& name) override;

private:
    std::filesystem::path folder_;
};

}  // namespace service
