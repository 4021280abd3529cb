#pragma once
// Collects a whole response body in memory, as bytes and as UTF-8 text. Storage is reserved from
// the announced Content-Length (up to a sane cap) so that large bodies are not copied while they
// grow. A handler given a byte cap stops the transfer as soon as the body would pass it (an
// announced Content-Length over the cap stops it before any byte is kept), so that a peer cannot
// make the program hold more than it asked for.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/net/download_handler.hpp"

namespace engine {

class DownloadHandlerBuffer : public DownloadHandler {
public:
    // The largest reservation taken on the word of a Content-Length header; bigger bodies grow as
    // they arrive.
    static constexpr std::uint64_t kMaxReserve = 256ull << 20;

    static constexpr std::uint64_t kNoCap = UINT64_MAX;

    // `maxBytes`: the largest body taken; a longer one ends the request with
    // WebRequestResult::DataProcessingError and a text naming the cap.
    explicit DownloadHandlerBuffer(std::uint64_t maxBytes = kNoCap) : maxBytes_(maxBytes) {}

    std::span<const std::uint8_t> Data() const override { return data_; }
    // The body read as UTF-8 text (bytes as they are; no byte-order mark is removed).
    std::string Text() const;
    // Moves the body out (the handler is empty afterwards); avoids a copy of large bodies.
    std::vector<std::uint8_t> TakeData();

    void OnBegin(long responseCode, std::optional<std::uint64_t> contentLength) override;
    void OnData(std::span<const std::uint8_t> chunk) override;

private:
    std::uint64_t maxBytes_;
    std::vector<std::uint8_t> data_;
};

}  // namespace engine
