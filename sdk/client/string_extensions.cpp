/*
 * Turns a text into a repeatable GUID: equal texts give equal results.
 */
#include "sdk/client/string_extensions.hpp"

#include <array>
#include <cstdint>

#include "engine/io/md5.hpp"

namespace vellacor {

std::string StringExtensions::GenerateGuid(std::string_view text) {
    const std::array<std::uint8_t, 16> digest = engine::Md5(text);
    // The first three groups are little-endian integers, as a GUID stores them.
    static constexpr std::array<int, 16> order = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr char digits[] = "0123456789abcdef";
    std::string guid;
    guid.reserve(36);
    // For "abc" the digest begins 90 01 50 98, so the first four steps print 98500190.
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Four dashes and 32 digits fill the reserved 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) guid.push_back('-');
        const std::uint8_t byte = digest[static_cast<std::size_t>(order[i])];
        guid.push_back(digits[byte >> 4]);
        guid.push_back(digits[byte & 0x0F]);
    }
    return guid;
}

}  // namespace vellacor
