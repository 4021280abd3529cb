#pragma once
// The failures of the io module, one kind per concern, so that callers can tell a missing file
// from a corrupt picture or a damaged archive. Messages name the path or the reason in words.

#include <stdexcept>

namespace engine {

// A file or folder could not be read, written, created, renamed or removed.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Image bytes that are corrupt, truncated, too large or of an unsupported kind; also an encoder
// that refused its input.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A zip archive that cannot be opened, read (bad CRC, truncated data) or written.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace engine
