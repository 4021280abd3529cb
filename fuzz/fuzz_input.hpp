#pragma once
// What the fuzz targets share: the input split into fields, and a scratch folder of the process
// for the readers that take a file. Fields are separated by NUL bytes, so a seed is written as
// printf 'a\0b\0c'; a missing field reads as empty.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The text up to the next NUL (which is dropped), or all that is left.
    std::string_view Field() {
        const std::size_t end = rest_.find('\0');
        std::string_view field = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
        return field;
    }
    // One byte (0 once the input is used up).
    std::uint8_t Byte() {
        if (rest_.empty()) return 0;
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the system's temporary folder, made on first use and removed
// when the process ends normally (libFuzzer's runs end through exit()).
const std::filesystem::path& ScratchFolder();

}  // namespace fuzz
