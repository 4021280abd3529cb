/*
 * Keeps two process-wide maps keyed by the exact address text: one gives the file that holds an
 * address's bytes, the other the completion that later callers of Begin wait on. Begin adds an
 * entry to the second map and the Fetch it returns removes it on destruction, so a fetch counts as
 * running for as long as that object lives. LinkHeld reads what Hold recorded and drops an entry
 * whose file has gone. The maps have no lock.
 */
#include "sdk/client/download_addresses.hpp"

#include <map>

#include <system_error>

namespace vellacor {
namespace {
struct Held {
    std::filesystem::path file;
    bool cacheEntry = true;
};
struct State {
    std::map<std::string, Held, std::less<>> held;
    std::map<std::string, engine::TaskCompletionSource<void>, std::less<>> fetching;
};
State& S() {
    static State state;
    return state;
}

// Addresses as they are: the file held for one may be in any folder (a destination, an earlier
// cache folder) as long as it is still there.
std::string Key(std::string_view url) { return std::string(url); }

bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}
}  // namespace

void DownloadAddresses::Hold(const std::string& url, const std::filesystem::path& file, bool cacheEntry) {
    if (url.empty()) return;
    std::error_code error;
    auto absolute = std::filesystem::absolute(file, error);
    // An absolute path keeps the entry valid if the working directory changes later.
    S().held[Key(url)] = Held{error ? file : absolute, cacheEntry};
}

bool DownloadAddresses::LinkHeld(const std::string& url, const std::filesystem::path& target,
                                 bool targetIsCacheEntry) {
    auto& held = S().held;
    auto found = held.find(Key(url));
    if (found == held.end()) return false;
    const std::filesystem::path source = found->second.file;
    const bool link = found->second.cacheEntry && targetIsCacheEntry;
    if (!IsFile(source)) {
        held.erase(found);
        return false;
    }
    std::error_code error;
    // When `target` does not exist, equivalent sets an error and returns false, so the error is
    // ignored and IsFile decides.
    if (std::filesystem::equivalent(source, target, error) || IsFile(target)) return true;
    // A link (or copy) under a temporary name, renamed into place: an entry is whole or absent.
    std::filesystem::path temporary = target;
    temporary += ".link.partial";
    std::filesystem::remove(temporary, error);
    if (link) std::filesystem::create_hard_link(source, temporary, error);
    // A refused link, for example across two volumes, falls back to copying; clearing the error
    // lets the copy's own outcome count.
    if (!link || error) {
        error.clear();
        std::filesystem::copy_file(source, temporary, error);
    }
    if (!error) std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

void DownloadAddresses::Forget(const std::string& url) { S().held.erase(Key(url)); }

std::unique_ptr<DownloadAddresses::Fetch> DownloadAddresses::Begin(const std::string& url, engine::Task<void>& wait) {
    auto& fetching = S().fetching;
    std::string key = Key(url);
    if (auto found = fetching.find(key); found != fetching.end()) {
        wait = found->second.GetTask();
        return nullptr;
    }
    fetching.emplace(key, engine::TaskCompletionSource<void>());
    return std::unique_ptr<Fetch>(new Fetch(std::move(key)));
}

DownloadAddresses::Fetch::~Fetch() {
    auto& fetching = S().fetching;
    auto found = fetching.find(url_);
    if (found == fetching.end()) return;
    // Taken out of the map before completing, so a waiter that resumes at once and calls Begin can
    // start its own fetch.
    auto done = std::move(found->second);
    fetching.erase(found);
    done.TrySetResult();
}

}  // namespace vellacor
