/*
 * Streams a response body to a file, counting its bytes against a cap. OnBegin creates the file,
 * OnData appends and OnComplete closes it; a failed write or close, a passed cap and OnAbort all
 * lead to Discard.
 */
#include "engine/net/download_handler_file.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "engine/net/detail/body_cap.hpp"

namespace engine {
namespace {
std::string Describe(const std::filesystem::path& path, const char* what) {
    return std::string(what) + " \"" + path.string() + "\": " + std::strerror(errno);
}
}  // namespace

DownloadHandlerFile::DownloadHandlerFile(std::filesystem::path path, bool removeFileOnAbort)
    : path_(std::move(path)), removeFileOnAbort_(removeFileOnAbort) {}

DownloadHandlerFile::~DownloadHandlerFile() = default;

void DownloadHandlerFile::OnBegin(long, std::optional<std::uint64_t> contentLength) {
    // Refused before the file is made: nothing of it is written.
    if (contentLength) detail::CheckBodyCap(*contentLength, maxBytes_);
    written_ = 0;
    file_.reset(std::fopen(path_.c_str(), "wb"));
    if (!file_) throw std::runtime_error(Describe(path_, "Cannot create file"));
    created_ = true;
    // A fixed buffer: the body never collects in memory, whatever its size.
    std::setvbuf(file_.get(), nullptr, _IOFBF, 1 << 16);
}

void DownloadHandlerFile::OnData(std::span<const std::uint8_t> chunk) {
    written_ += chunk.size();
    if (written_ > maxBytes_) {
        // Discard comes first because the check below throws.
        Discard();
        detail::CheckBodyCap(written_, maxBytes_);
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file_.get()) != chunk.size()) {
        // The text is built before Discard, whose calls may change errno.
        auto message = Describe(path_, "Cannot write file");
        Discard();
        throw std::runtime_error(message);
    }
}

void DownloadHandlerFile::OnComplete() {
    if (!file_) return;
    std::FILE* file = file_.release();
    // fclose flushes the last buffered bytes, so a full disk may show only here.
    if (std::fclose(file) != 0) {
        auto message = Describe(path_, "Cannot write file");
        Discard();
        throw std::runtime_error(message);
    }
}

void DownloadHandlerFile::OnAbort() noexcept { Discard(); }

void DownloadHandlerFile::Discard() noexcept {
    file_.reset();
    if (created_ && removeFileOnAbort_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // Cleared so that a second call, such as OnAbort after a failed OnData, removes nothing.
    created_ = false;
}

}  // namespace engine
