#pragma once
// Internal to engine/net: the check the in-memory download handlers share to stop a body that
// would pass their byte cap. Thrown from OnBegin or OnData, it stops the transfer and becomes
// the request's error text.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine::detail {

inline std::string ByteCount(std::uint64_t bytes) {
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1ull << 10) && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

inline void CheckBodyCap(std::uint64_t bytes, std::uint64_t maxBytes) {
    if (bytes > maxBytes) {
        throw std::length_error("The response is larger than " + ByteCount(maxBytes) +
                                "; the download was stopped.");
    }
}

}  // namespace engine::detail
