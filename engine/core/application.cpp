/*
 * Answers where the program's folders are, hands web and mail addresses to an opener, and carries
 * the request to quit. The cache and assets paths take an override first, then the environment,
 * then a default. Overrides and the opener live in one process-wide state under a mutex, held just
 * long enough to copy or replace them.
 */
#include "engine/core/application.hpp"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/string_utils.hpp"

extern char** environ;

namespace engine {
namespace {
namespace fs = std::filesystem;

struct AppState {
    // Guards the two paths and the opener; quit is atomic and is used without it.
    std::mutex mutex;
    fs::path cacheOverride;
    fs::path assetsOverride;
    Application::UrlOpener opener;
    std::atomic<bool> quit{false};
};
// Built at the first call, so it is ready even for code that runs during static initialisation.
AppState& A() {
    static AppState state;
    return state;
}

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset here, so the fallbacks apply;
    // GetEnvironmentVariable returns the empty string instead.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

void SpawnOpener(const std::string& url) {
    std::string program = Env("VELLACOR_URL_OPENER").value_or("xdg-open");
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // Searches PATH for the program, and returns the error number itself rather than setting
    // errno, which is why `result` goes to strerror.
    int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        Log::Error("Could not open \"" + url + "\" with " + program + ": " + std::strerror(result));
        return;
    }
    // Reap the opener so that it leaves no zombie; it usually exits once the browser started.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child has ended, so EINTR tries again; any
        // other failure ends the loop.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}
}  // namespace

bool Application::IsPlaying() { return Object::IsPlaying(); }

fs::path Application::TemporaryCachePath() {
    fs::path path;
    {
        std::lock_guard lock(A().mutex);
        path = A().cacheOverride;
    }
    if (path.empty()) {
        if (auto dir = Env("VELLACOR_CACHE_DIR")) {
            path = *dir;
        } else if (auto xdg = Env("XDG_CACHE_HOME"); xdg && fs::path(*xdg).is_absolute()) {
            path = fs::path(*xdg) / "vellacor";
        } else {
            path = HomeDirectory() / ".cache" / "vellacor";
        }
    }
    std::error_code error;
    fs::create_directories(path, error);  // best effort: callers report failing writes
    return path;
}

void Application::SetTemporaryCachePath(fs::path path) {
    std::lock_guard lock(A().mutex);
    A().cacheOverride = std::move(path);
}

fs::path Application::WorkingDirectory() {
    std::error_code error;
    auto path = fs::current_path(error);
    return error ? fs::path(".") : path;
}

fs::path Application::HomeDirectory() {
    if (auto home = Env("HOME")) return *home;
    // Serves processes started without HOME. The entry belongs to the C library and may be
    // overwritten by later calls, so its text is copied into the returned path at once.
    if (auto* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return WorkingDirectory();
}

std::optional<std::string> Application::GetEnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

fs::path Application::ExecutableDirectory() {
    std::error_code error;
    // On Linux this link names the running binary; if it cannot be read, the working directory
    // stands in.
    auto exe = fs::read_symlink("/proc/self/exe", error);
    return error ? WorkingDirectory() : exe.parent_path();
}

fs::path Application::AssetsPath() {
    {
        std::lock_guard lock(A().mutex);
        if (!A().assetsOverride.empty()) return A().assetsOverride;
    }
    if (auto dir = Env("VELLACOR_ASSETS_DIR")) return *dir;
    std::error_code error;
    auto exeDir = ExecutableDirectory();
    for (const auto& candidate : {exeDir / "assets", exeDir / ".." / "share" / "vellacor" / "assets"}) {
        // The error_code form turns an unreadable candidate into false instead of an exception.
        // Normalising removes the "..", so /opt/bin/../share becomes /opt/share.
        if (fs::is_directory(candidate, error)) return candidate.lexically_normal();
    }
    return fs::path(VELLACOR_INSTALL_PREFIX) / "share" / "vellacor" / "assets";
}

void Application::SetAssetsPath(fs::path path) {
    std::lock_guard lock(A().mutex);
    A().assetsOverride = std::move(path);
}

bool Application::IsOpenableUrl(std::string_view url) {
    bool scheme = false;
    for (std::string_view prefix : {"http://", "https://", "mailto:"}) {
        if (url.size() > prefix.size() && engine::Lower(url.substr(0, prefix.size())) == prefix) scheme = true;
    }
    if (!scheme) return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and get refused as
    // control characters.
    for (unsigned char ch : url) {
        if (ch <= 0x20 || ch == 0x7f) return false;  // no spaces or control characters
    }
    return true;
}

bool Application::OpenURL(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("Not opening \"" + url + "\": only http, https and mailto addresses are opened");
        return false;
    }
    // Called from a copy after the lock is released, so an opener may itself call SetUrlOpener
    // without a deadlock.
    UrlOpener opener;
    {
        std::lock_guard lock(A().mutex);
        opener = A().opener;
    }
    try {
        if (opener) {
            opener(url);
        } else {
            SpawnOpener(url);
        }
    } catch (...) {
        Log::Exception(std::current_exception(), "opening \"" + url + "\"");
        return false;
    }
    // True means the address was handed over; a program that fails to start is only logged by
    // SpawnOpener.
    return true;
}

void Application::SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(A().mutex);
    A().opener = std::move(opener);
}

// The request stays set until ClearQuitRequest.
void Application::Quit() { A().quit = true; }
bool Application::IsQuitRequested() { return A().quit; }
void Application::ClearQuitRequest() { A().quit = false; }

}  // namespace engine
