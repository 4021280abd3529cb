#pragma once
// Downloads an image and decodes it (JPEG or PNG, engine/io) once the body is complete, on a
// worker thread, before the request reports done. Rows come bottom row first by default, as
// textures store them. A body that does not decode ends the request with
// WebRequestResult::DataProcessingError and the decoder's text. Error responses (status 400 and
// up) are kept as bytes and not decoded. The raw bytes stay available for the download cache.
// Limits, when set, stop a body longer than a cap as it arrives and refuse a picture wider or
// taller than a side before its pixels are allocated.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/io/image_codec.hpp"
#include "engine/net/download_handler.hpp"

namespace engine {

class DownloadHandlerTexture : public DownloadHandler {
public:
    // `channels` as DecodeImage takes it: 0 keeps the file's (3 or 4), 1, 3 or 4 force that many.
    explicit DownloadHandlerTexture(bool bottomRowFirst = true, int channels = 0);

    // The largest body taken and the largest side decoded (0: any); see DownloadHandlerBuffer
    // for how a longer body ends the request.
    void SetLimits(std::uint64_t maxBytes, int maxSide);

    // The decoded picture (empty until the request is done with Success).
    DecodedImage& Image() { return image_; }
    const DecodedImage& Image() const { return image_; }
    // Moves the picture out, pixels and all, without a copy (the handler's image is empty after).
    DecodedImage TakeImage();
    // True once a picture has been decoded.
    bool HasImage() const { return image_.width > 0; }
    // The raw bytes as received.
    std::span<const std::uint8_t> Data() const override { return data_; }
    bool BottomRowFirst() const { return bottomRowFirst_; }

    void OnBegin(long responseCode, std::optional<std::uint64_t> contentLength) override;
    void OnData(std::span<const std::uint8_t> chunk) override;
    void OnComplete() override;
    bool CompletesOffLoop() const override { return decode_; }
    void OnAbort() noexcept override;

private:
    bool bottomRowFirst_;
    int channels_;
    bool decode_ = true;
    std::uint64_t maxBytes_ = UINT64_MAX;
    int maxSide_ = 0;
    std::vector<std::uint8_t> data_;
    DecodedImage image_;
};

}  // namespace engine
