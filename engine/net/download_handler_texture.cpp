#include "engine/net/download_handler_texture.hpp"

#include <algorithm>
#include <utility>

#include "engine/net/detail/body_cap.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/net_error.hpp"

namespace engine {

DownloadHandlerTexture::DownloadHandlerTexture(bool bottomRowFirst, int channels)
    : bottomRowFirst_(bottomRowFirst), channels_(channels) {
    if (channels != 0 && channels != 1 && channels != 3 && channels != 4) {
        throw NetError("DownloadHandlerTexture: channels must be 0, 1, 3 or 4, not " +
                       std::to_string(channels));
    }
}

void DownloadHandlerTexture::SetLimits(std::uint64_t maxBytes, int maxSide) {
    maxBytes_ = maxBytes;
    maxSide_ = maxSide;
}

DecodedImage DownloadHandlerTexture::TakeImage() { return std::exchange(image_, {}); }

void DownloadHandlerTexture::OnBegin(long responseCode, std::optional<std::uint64_t> contentLength) {
    data_.clear();
    image_ = {};
    // An error page is kept as bytes for the caller; it is not a picture.
    decode_ = responseCode < 400;
    if (contentLength) {
        detail::CheckBodyCap(*contentLength, maxBytes_);
        data_.reserve(static_cast<std::size_t>(
            std::min(*contentLength, DownloadHandlerBuffer::kMaxReserve)));
    }
}

void DownloadHandlerTexture::OnData(std::span<const std::uint8_t> chunk) {
    detail::CheckBodyCap(data_.size() + chunk.size(), maxBytes_);
    data_.insert(data_.end(), chunk.begin(), chunk.end());
}

void DownloadHandlerTexture::OnComplete() {
    if (!decode_) return;
    ImageInfo info = ReadImageInfo(data_);
    if (maxSide_ > 0 && (info.width > maxSide_ || info.height > maxSide_)) {
        throw NetError("The picture is " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                       " pixels, larger than " + std::to_string(maxSide_) + " a side.");
    }
    DecodedImage image;
    image.width = info.width;
    image.height = info.height;
    image.channels = channels_ == 0 ? info.channels : channels_;
    image.pixels.resize(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height) *
                        static_cast<std::size_t>(image.channels));
    DecodeImageInto(data_, image.channels, image.pixels, bottomRowFirst_);
    image_ = std::move(image);
}

void DownloadHandlerTexture::OnAbort() noexcept {
    data_.clear();
    // clear() keeps the capacity; this asks for the memory back.
    data_.shrink_to_fit();
    image_ = {};
}

}  // namespace engine
