#pragma once
// MD5 digests (OpenSSL's EVP API) and hexadecimal text. MD5 names cache files and checks
// downloads; it is not used for anything that needs a secure hash.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes);
// The digest of the text's bytes as they stand (UTF-8 in, no terminator).
std::array<std::uint8_t, 16> Md5(std::string_view text);
// Lower-case hexadecimal, two digits per byte.
std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace engine
