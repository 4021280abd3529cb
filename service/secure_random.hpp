#pragma once
// Random ids and keys from the system's cryptographic generator (OpenSSL's RAND_bytes): the
// obfuscated ids guard the keyless /files/ route, so they must not be guessable from others.

#include <string>

namespace service {

// `bytes` random bytes as lower-case hex (twice as many characters). Throws std::runtime_error
// when the generator cannot give them.
std::string SecureRandomHex(int bytes);

}  // namespace service
