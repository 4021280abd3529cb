/*
 * Collects a response body in one vector, testing the byte cap before anything is reserved or
 * appended.
 */
#include "engine/net/download_handler_buffer.hpp"

#include <algorithm>
#include <utility>

#include "engine/net/detail/body_cap.hpp"

namespace engine {

std::string DownloadHandlerBuffer::Text() const {
    return std::string(reinterpret_cast<const char*>(data_.data()), data_.size());
}

std::vector<std::uint8_t> DownloadHandlerBuffer::TakeData() { return std::exchange(data_, {}); }

void DownloadHandlerBuffer::OnBegin(long, std::optional<std::uint64_t> contentLength) {
    data_.clear();
    if (contentLength) {
        detail::CheckBodyCap(*contentLength, maxBytes_);
        data_.reserve(static_cast<std::size_t>(std::min(*contentLength, kMaxReserve)));
    }
}

void DownloadHandlerBuffer::OnData(std::span<const std::uint8_t> chunk) {
    // The chunk counts before it is kept: under a cap of 100, 90 held bytes plus 20 new ones throw
    // with the 90 unchanged.
    detail::CheckBodyCap(data_.size() + chunk.size(), maxBytes_);
    data_.insert(data_.end(), chunk.begin(), chunk.end());
}

}  // namespace engine
