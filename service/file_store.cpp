/*
 * Keeps each stored file as a plain file in one folder, leaving the disk work to engine::fs.
 */
#include "service/file_store.hpp"

#include "engine/io/file_system.hpp"

namespace service {

DiskFileStore::DiskFileStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    engine::fs::CreateDirectories(folder_);
}

void DiskFileStore::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    engine::fs::WriteAllBytesAtomic(folder_ / name, bytes);
}

// A name that resolves outside the folder gives the same empty result as a missing file.
std::optional<std::vector<std::uint8_t>> DiskFileStore::ReadFile(const std::string& name) {
    const auto path = folder_ / name;
    if (!engine::fs::IsInside(folder_, path) || !engine::fs::Exists(path)) return std::nullopt;
    return engine::fs::ReadAllBytes(path);
}

bool DiskFileStore::HasFile(const std::string& name) { return engine::fs::Exists(folder_ / name); }

// Swallows failures so that a caller removing several files in a row still reaches the rest.
void DiskFileStore::RemoveFile(const std::string& name) {
    try {
        engine::fs::Delete(folder_ / name);
    } catch (const std::exception&) {
        // the record is gone; a file that cannot be removed now is only unreachable
    }
}

}  // namespace service
