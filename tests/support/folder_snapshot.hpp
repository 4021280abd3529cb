#pragma once
// Every entry under a folder with its size and a hash of its bytes (folders as "<folder>"), to
// show that a refused command changed nothing: take one before and one after and compare.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace support {

inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto name = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory()) {
            entries[name] = "<folder>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            entries[name] = std::to_string(bytes.size()) + " bytes, hash " +
                            std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return entries;
}

}  // namespace support
