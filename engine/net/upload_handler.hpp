#pragma once
// The body a request sends (POST, PUT), held in memory with its media type. The request keeps the
// handler alive until its transfer has finished.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class UploadHandler {
public:
    // `contentType` is used as the request's "Content-Type" when the request sets none itself;
    // empty means "application/octet-stream".
    explicit UploadHandler(std::vector<std::uint8_t> data, std::string contentType = {});

    std::span<const std::uint8_t> Data() const { return data_; }
    const std::string& ContentType() const { return contentType_; }

private:
    std::vector<std::uint8_t> data_;
    std::string contentType_;
};

}  // namespace engine
