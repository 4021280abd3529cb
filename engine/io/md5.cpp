/*
 * Computes MD5 digests with one OpenSSL call and spells bytes as hexadecimal text; the text
 * overload only views its characters as bytes and forwards them.
 */
#include "engine/io/md5.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace engine {

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    // The call can fail where the library's configuration refuses MD5, so its result must be
    // checked.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("MD5 is not available from the crypto library");
    }
    return digest;
}

std::array<std::uint8_t, 16> Md5(std::string_view text) {
    return Md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first: 0x3f gives '3' and then 'f'.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

}  // namespace engine
