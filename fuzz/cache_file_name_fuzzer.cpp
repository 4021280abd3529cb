// Download addresses to cache entries, on any address: the name taken from an address is a single
// file name (no folder, not "." or "..", no NUL), and the cache entry of any address other than a
// "file://" one lies directly in the cache folder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/application.hpp"
#include "fuzz/fuzz_input.hpp"
#include "sdk/client/rest.hpp"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view url, const std::string& got) {
    std::fprintf(stderr, "%s: \"%.*s\" gave \"%s\"\n", what, static_cast<int>(url.size()), url.data(), got.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string cacheFolder = [] {
        engine::Application::SetTemporaryCachePath(fuzz::ScratchFolder());
        return std::filesystem::path(vellacor::Rest::DownloadCacheDirectory()).lexically_normal().string();
    }();
    const std::string_view url = fuzz::Text(data, size);
    std::string name;
    if (vellacor::Rest::TryGetFileNameFromUrl(url, name)) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos) {
            Fail("not a file name", url, name);
        }
    }
    if (url.find("file://") != std::string_view::npos) return 0;
    std::string path;
    vellacor::Rest::TryGetDownloadCacheItem(url, path);
    const std::filesystem::path entry(path);
    if (entry.parent_path().lexically_normal().string() != cacheFolder || !entry.has_filename() ||
        entry.filename() == "." || entry.filename() == "..") {
        Fail("an entry outside the cache folder", url, path);
    }
    return 0;
}
