#pragma once
// Writes a response body straight to a file as it arrives, so that a body of any size costs only
// a small, fixed write buffer. The file is created (or truncated) when the body starts; a transfer
// that fails after that (abort, connection lost, write failure) removes the partial file unless
// asked to keep it. A request that fails before any body starts never touches the path. Given a
// byte cap, a longer body ends the request as DownloadHandlerBuffer's does (the file goes).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/net/download_handler.hpp"

namespace engine {

class DownloadHandlerFile : public DownloadHandler {
public:
    // The folder of `path` must exist. `removeFileOnAbort` false keeps whatever arrived.
    explicit DownloadHandlerFile(std::filesystem::path path, bool removeFileOnAbort = true);
    ~DownloadHandlerFile() override;

    // The largest body written (default: any); see DownloadHandlerBuffer for how a longer body
    // ends the request.
    void SetMaxBytes(std::uint64_t maxBytes) { maxBytes_ = maxBytes; }

    const std::filesystem::path& Path() const { return path_; }
    bool RemoveFileOnAbort() const { return removeFileOnAbort_; }

    void OnBegin(long responseCode, std::optional<std::uint64_t> contentLength) override;
    void OnData(std::span<const std::uint8_t> chunk) override;
    void OnComplete() override;
    void OnAbort() noexcept override;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    void Discard() noexcept;

    std::filesystem::path path_;
    bool removeFileOnAbort_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    bool created_ = false;
    std::uint64_t maxBytes_ = UINT64_MAX;
    std::uint64_t written_ = 0;
};

}  // namespace engine
