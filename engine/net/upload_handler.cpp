/*
 * Both arguments arrive by value and are moved into the members.
 */
#include "engine/net/upload_handler.hpp"

namespace engine {

UploadHandler::UploadHandler(std::vector<std::uint8_t> data, std::string contentType)
    : data_(std::move(data)), contentType_(std::move(contentType)) {}

}  // namespace engine
