// The download half of Rest: the flat cache folder, texture downloads and file downloads.
#include <filesystem>
#include <random>

#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/string_utils.hpp"
#include "engine/io/file_system.hpp"
#include "engine/net/download_handler_file.hpp"
#include "engine/net/download_handler_texture.hpp"
#include "engine/net/url_escape.hpp"
#include "engine/net/web_request.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/download_addresses.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/rest_limits.hpp"
#include "sdk/client/string_extensions.hpp"

namespace vellacor {

namespace {

constexpr std::string_view kFileScheme = "file://";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string RemoveAll(std::string text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Only a file is an entry or a finished download; a folder of that name is in the way, not a hit.
bool FileExists(const std::filesystem::path& path) {
    return engine::fs::Exists(path) && !engine::fs::IsDirectory(path);
}

// A name in the same folder for the bytes of `target` while they are being written; renamed onto
// `target` once complete, so that a cache entry is either whole or absent.
std::filesystem::path TemporarySibling(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.partial", static_cast<unsigned long long>(random()));
    std::filesystem::path temporary = target;
    temporary += suffix;
    return temporary;
}

// A download's request under the process's limits. A "file://" address is read: the caller named
// that file (or it is a cache entry); addresses from a service are checked where they are read.
std::unique_ptr<engine::WebRequest> DownloadRequest(const std::string& address, const RestLimits& limits) {
    auto request = std::make_unique<engine::WebRequest>(address, "GET");
    request->SetLocalFileAllowed(engine::Lower(address.substr(0, kFileScheme.size())) == kFileScheme);
    if (limits.downloadSeconds > 0) request->SetTimeLimit(limits.downloadSeconds);
    return request;
}

// Waits while another download fetches `url`, then starts this one's fetch (none for a "file://"
// address).
engine::Task<std::unique_ptr<DownloadAddresses::Fetch>> BeginFetch(std::string url) {
    for (;;) {
        engine::Task<void> wait;
        auto fetch = DownloadAddresses::Begin(url, wait);
        if (fetch) co_return fetch;
        co_await wait;
    }
}

// The file name of a cache path or "file://" address without its extension.
std::string NameWithoutExtension(std::string_view cachePath) {
    return std::filesystem::path(std::string(cachePath)).stem().string();
}

}  // namespace

std::string Rest::DownloadCacheDirectory() {
    const std::filesystem::path folder =
        engine::fs::Join(engine::Application::TemporaryCachePath(), DownloadCacheFolderName);
    engine::fs::CreateDirectories(folder);
    return folder.string();
}

bool Rest::TryGetFileNameFromUrl(std::string_view url, std::string& fileName) {
    // Only percent escapes: in a path "+" is itself ("my+pano.jpg"), not a space.
    std::string unescaped = engine::UnescapePercent(url);
    unescaped = unescaped.substr(0, unescaped.find('?'));
    if (const std::size_t slash = unescaped.rfind('/'); slash != std::string::npos) {
        unescaped = unescaped.substr(slash + 1);
    }
    fileName = unescaped;
    // "", "." and ".." have no extension by this rule, so they never become a cache name; a NUL
    // byte cannot be part of a file name at all.
    if (Contains(fileName, std::string_view("\0", 1))) return false;
    const std::size_t dot = fileName.rfind('.');
    return dot != std::string::npos && dot + 1 < fileName.size();
}

bool Rest::TryGetDownloadCacheItem(std::string_view uri, std::string& filePath) {
    const std::string folder = DownloadCacheDirectory();
    if (Contains(uri, kFileScheme)) {
        filePath = std::string(uri);
        return FileExists(RemoveAll(std::string(uri), kFileScheme));
    }
    std::string fileName;
    const std::string name = TryGetFileNameFromUrl(uri, fileName) ? fileName : StringExtensions::GenerateGuid(uri);
    const std::filesystem::path candidate = engine::fs::Join(folder, name);
    filePath = candidate.string();
    if (!FileExists(candidate)) return false;
    filePath = std::string(kFileScheme) + std::filesystem::absolute(candidate).string();
    return true;
}

engine::Task<void> Rest::WriteCacheItemAsync(std::vector<std::uint8_t> data, std::string cachePath,
                                             engine::CancellationToken cancellationToken) {
    std::string failure;
    try {
        if (!FileExists(cachePath)) {
            co_await engine::fs::WriteAllBytesAsync(cachePath, std::move(data), cancellationToken, true);
        }
    } catch (...) {
        failure = engine::ErrorMessage();
    }
    if (!failure.empty()) engine::Log::Error("Failed to write asset to disk! " + failure);
}

engine::Task<engine::Ref<engine::Texture2D>> Rest::DownloadTextureAsync(
    std::string url, std::string fileName, bool debug, engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    if (IsBlank(fileName)) TryGetFileNameFromUrl(url, fileName);

    std::string cachePath;
    bool cached = false;
    const bool givenFile = Contains(url, kFileScheme);
    std::string address = url;
    if (givenFile) {
        cachePath = url;
        cached = true;
    } else {
        cached = TryGetDownloadCacheItem(fileName, cachePath);
        if (cached) address = cachePath;
    }
    // The address may be held under another name, or on its way: the bytes are fetched once.
    std::unique_ptr<DownloadAddresses::Fetch> fetch;
    if (!cached) {
        fetch = co_await BeginFetch(url);
        if (DownloadAddresses::LinkHeld(url, cachePath, true)) {
            fetch.reset();
            cached = TryGetDownloadCacheItem(fileName, cachePath);
            if (cached) address = cachePath;
        }
    }
    // A "file://" address holds a plain path; the web request escapes it for the transfer.
    std::unique_ptr<engine::WebRequest> request;
    engine::DownloadHandlerTexture* texture = nullptr;
    std::function<engine::Task<RestResponse>()> attempt = [&] {
        const RestLimits limits = RestLimits::Current();
        request = DownloadRequest(address, limits);
        auto handler = std::make_unique<engine::DownloadHandlerTexture>(true, 0);
        handler->SetLimits(limits.maxPictureBytes, limits.maxPictureSide);
        texture = handler.get();
        request->SetDownloadHandler(std::move(handler));
        return SendAsync(*request, std::nullopt, cancellationToken);
    };
    RestResponse response = co_await RetryingGetAsync(address, attempt, cancellationToken);
    if (cached && !givenFile && !(response.Successful() && texture->HasImage())) {
        // A cache entry that does not decode (cut short, or damaged on disk) is dropped and the
        // picture fetched again from its address.
        engine::Log::Warning("The cached file \"" + RemoveAll(cachePath, kFileScheme) +
                             "\" does not decode; downloading it again.");
        std::error_code ignored;
        std::filesystem::remove(RemoveAll(cachePath, kFileScheme), ignored);
        DownloadAddresses::Forget(url);
        cached = TryGetDownloadCacheItem(fileName, cachePath);
        address = url;
        response = co_await RetryingGetAsync(address, attempt, cancellationToken);
    }
    Validate(response, debug, "DownloadTextureAsync");

    if (!texture->HasImage()) {
        // Bytes that do not decode are not cached: they would be served for ever.
        throw RestException(response, "Failed to load texture from \"" + address + "\"!");
    }
    if (!cached) {
        const auto bytes = texture->Data();
        co_await WriteCacheItemAsync(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), cachePath,
                                     cancellationToken);
    }
    if (!givenFile) DownloadAddresses::Hold(url, RemoveAll(cachePath, kFileScheme), true);
    engine::DecodedImage image = texture->TakeImage();
    const auto format = image.channels == 4 ? engine::TextureFormat::RGBA32 : engine::TextureFormat::RGB24;
    auto result = engine::Texture2D::FromPixels(image.width, image.height, format, std::move(image.pixels));
    result->SetName(NameWithoutExtension(cachePath));
    co_return result;
}

engine::Task<std::string> Rest::DownloadFileAsync(std::string url, std::string fileName, std::string destination,
                                                  bool debug, engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    if (IsBlank(fileName)) TryGetFileNameFromUrl(url, fileName);

    std::string target;
    const bool remote = !Contains(url, kFileScheme);
    if (IsBlank(destination)) {
        std::string cachePath;
        if (TryGetDownloadCacheItem(fileName, cachePath)) {
            // An empty entry is what a full disk leaves behind: it is fetched again.
            const std::string path = RemoveAll(cachePath, kFileScheme);
            std::error_code error;
            if (std::filesystem::file_size(path, error) > 0 && !error) {
                if (remote) DownloadAddresses::Hold(url, path, true);
                co_return cachePath;
            }
            engine::Log::Warning("The cached file \"" + path + "\" is empty; downloading it again.");
            std::filesystem::remove(path, error);
            DownloadAddresses::Forget(url);
            TryGetDownloadCacheItem(fileName, cachePath);
        }
        target = std::move(cachePath);
    } else {
        if (FileExists(destination)) co_return destination;
        target = destination;
    }
    // The address may be held under another name, or on its way: the bytes are fetched once.
    std::unique_ptr<DownloadAddresses::Fetch> fetch;
    if (remote) {
        fetch = co_await BeginFetch(url);
        if (DownloadAddresses::LinkHeld(url, target, IsBlank(destination))) {
            if (!IsBlank(destination)) co_return target;
            std::string cachePath;
            if (TryGetDownloadCacheItem(fileName, cachePath)) co_return cachePath;
        }
    }

    const std::filesystem::path targetPath(target);
    if (targetPath.has_parent_path()) engine::fs::CreateDirectories(targetPath.parent_path());
    const std::filesystem::path temporary = TemporarySibling(targetPath);

    std::exception_ptr failure;
    {
        std::unique_ptr<engine::WebRequest> request;
        std::function<engine::Task<RestResponse>()> attempt = [&] {
            const RestLimits limits = RestLimits::Current();
            request = DownloadRequest(url, limits);
            auto handler = std::make_unique<engine::DownloadHandlerFile>(temporary, true);
            handler->SetMaxBytes(limits.maxFileBytes);
            request->SetDownloadHandler(std::move(handler));
            return SendAsync(*request, std::nullopt, cancellationToken);
        };
        try {
            const RestResponse response = co_await RetryingGetAsync(url, attempt, cancellationToken);
            Validate(response, debug, "DownloadFileAsync");
            // The body arrived but could not be written (a full disk, a folder gone): the
            // handler's reason, not the missing file's at the rename below.
            if (request->Result() == engine::WebRequestResult::DataProcessingError) {
                throw VellacorException("Failed to save the download at \"" + target + "\": " + request->Error());
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        std::error_code error;
        if (FileExists(targetPath)) {
            // Another download of the same name finished first; its file is the entry.
            std::filesystem::remove(temporary, error);
        } else {
            std::filesystem::rename(temporary, targetPath, error);
            if (error) {
                failure = std::make_exception_ptr(VellacorException(
                    "Failed to move the download into place at \"" + target + "\": " + error.message()));
            }
        }
    }
    if (failure) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        std::rethrow_exception(failure);
    }
    if (remote) DownloadAddresses::Hold(url, targetPath, IsBlank(destination));
    co_return target;
}

}  // namespace vellacor
