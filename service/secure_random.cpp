/*
 * Fills a buffer from OpenSSL's generator and returns it as hex, throwing when the generator
 * fails; zero bytes skips the generator altogether.
 */
#include "service/secure_random.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <openssl/rand.h>

#include "engine/io/md5.hpp"

namespace service {

std::string SecureRandomHex(int bytes) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    if (bytes > 0 && RAND_bytes(data.data(), bytes) != 1) {
        throw std::runtime_error("the system's random generator gave no bytes");
    }
    return engine::ToHex(data);
}

}  // namespace service
