#pragma once
// What the download cache knows of addresses in this process: the file it holds for each
// address it fetched (or found) and the downloads under way. Records name their cache entries
// after themselves (a skybox's export key, the address's own last segment), so one address
// often comes under several cache names: a second name for an address already held becomes a
// hard link to the file held (a copy where the folder takes no links), and a download of an
// address already being fetched waits for that fetch first. Same bytes, one fetch, one file on
// disk. A file the caller chose (a download's destination) is the user's: it is never linked to
// a cache entry either way, only copied, so that an edit of it in place cannot change what the
// cache serves. Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/async/task.hpp"

namespace vellacor {

class DownloadAddresses {
public:
    // Records that `file` holds the bytes of `url` (an http(s) address); `cacheEntry` says it is
    // a file of the download cache rather than one the caller chose.
    static void Hold(const std::string& url, const std::filesystem::path& file, bool cacheEntry);
    // Gives `target` the bytes held for `url`: nothing to do when `target` is that file or
    // exists already; else a hard link where both are cache entries, or a copy. False when
    // nothing is held for `url` (or the file held has gone, or neither link nor copy can be made).
    static bool LinkHeld(const std::string& url, const std::filesystem::path& target, bool targetIsCacheEntry);

    // Forgets the file held for `url` (its bytes turned out bad: the next request fetches).
    static void Forget(const std::string& url);

    // One fetch of an address under way; ends (and wakes who waits) when destroyed.
    class Fetch {
    public:
        ~Fetch();
        Fetch(const Fetch&) = delete;
        Fetch& operator=(const Fetch&) = delete;

    private:
        friend class DownloadAddresses;
        explicit Fetch(std::string url) : url_(std::move(url)) {}
        std::string url_;
    };
    // Starts a fetch of `url`, or, when one is under way, returns none with `wait` set to the
    // task that completes when it ends (successful or not).
    static std::unique_ptr<Fetch> Begin(const std::string& url, engine::Task<void>& wait);
};

}  // namespace vellacor
