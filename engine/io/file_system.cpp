/*
 * Reads and writes whole files through POSIX descriptors, and handles folders and paths through
 * std::filesystem. Plain writes truncate the target and fill it in place, while atomic ones fill a
 * temporary beside it, sync that and rename it over the target. The asynchronous forms run the
 * same blocking functions through Run and check the cancellation token around or within them. The
 * text forms pass bytes through unchanged, with no conversion of encoding or line endings.
 */
#include "engine/io/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <system_error>

#include "engine/async/worker_pool.hpp"
#include "engine/io/io_error.hpp"

namespace engine::fs {
namespace {

namespace stdfs = std::filesystem;

// The error code is taken by value, so the caller's errno is captured before the string building
// here can overwrite it.
[[noreturn]] void Fail(std::string_view what, const stdfs::path& path, int error) {
    throw IoError(std::string(what) + " '" + path.string() + "': " +
                  std::generic_category().message(error));
}

[[noreturn]] void Fail(std::string_view what, const stdfs::path& path, const std::error_code& error) {
    throw IoError(std::string(what) + " '" + path.string() + "': " + error.message());
}

// Closes a descriptor once; Close() reports the error that close() can carry for writes.
class FileDescriptor {
public:
    // Takes ownership of the descriptor; the destructor closes it on paths that leave by an
    // exception.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Close() {
        int fd = fd_;
        // The descriptor is given up before the call, even if close() fails: a second close by the
        // destructor could hit a number that another thread has since been given.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

void CreateParent(const stdfs::path& path) {
    stdfs::path parent = path.parent_path();
    // A bare name such as "a.txt" has an empty parent, which means the current folder, so there is
    // nothing to create.
    if (!parent.empty()) CreateDirectories(parent);
}

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int WriteFully(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from `done`. An
        // interrupted call wrote nothing and is repeated. Empty input skips the loop and succeeds.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// A name for the temporary beside `path` that no other writer in this or another process picks:
// the target's name with a random suffix, created with O_EXCL.
stdfs::path TemporaryName(const stdfs::path& path) {
    // The counter keeps names apart within this process even if two threads draw the same random
    // number; the random part separates processes. For "save.json" with the counter at 7 the name
    // is ".save.json.", 16 hex digits, then "7.tmp".
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx%llu.tmp",
                  static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(counter.fetch_add(1)));
    std::string name(1, '.');
    name += path.filename().string();
    name += suffix;
    // Staying in the target's folder keeps both names on one file system in the ordinary case;
    // rename() cannot move a file across file systems.
    return stdfs::path(path).replace_filename(name);
}

// The atomic write; `beforeCommit` runs after the data is on disk and before the rename, and may
// throw to abandon the write.
void WriteAtomic(const stdfs::path& path, std::span<const std::uint8_t> bytes,
                 const std::function<void()>& beforeCommit) {
    // A path that is empty or ends in a separator names no file that could be replaced.
    if (path.filename().empty()) Fail("Cannot write", path, EISDIR);
    CreateParent(path);
    stdfs::path temporary;
    int fd = -1;
    // Only a name that is already taken is worth another try; any other error ends the attempts at
    // once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = TemporaryName(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) Fail("Cannot create a temporary file for", path, errno);
    }
    if (fd < 0) Fail("Cannot create a temporary file for", path, EEXIST);
    FileDescriptor file(fd);
    // From here on a throw from any step, beforeCommit included, removes the temporary. If Close()
    // has not run yet, the destructor of `file` closes the descriptor.
    try {
        if (int error = WriteFully(file.Get(), bytes)) Fail("Cannot write", temporary, error);
        // The data must be on disk before the name points at it, or a crash could leave an
        // empty file under the final name.
        if (::fsync(file.Get()) != 0) Fail("Cannot flush", temporary, errno);
        // Closing comes before the rename because close() can still report a failed write, and the
        // old file must then stay in place.
        if (int error = file.Close()) Fail("Cannot write", temporary, error);
        if (beforeCommit) beforeCommit();
        if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("Cannot replace", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// System calls read a path only up to its first NUL, so a name holding one could be checked as one
// path and opened as another.
bool HasNul(const stdfs::path& path) {
    return path.native().find('\0') != stdfs::path::string_type::npos;
}

// Absolute, normalised, links resolved for the existing part; no trailing separator.
std::optional<stdfs::path> Resolve(const stdfs::path& path) {
    std::error_code error;
    stdfs::path absolute = stdfs::absolute(path, error);
    if (error) return std::nullopt;
    stdfs::path resolved = stdfs::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    resolved = resolved.lexically_normal();
    // A trailing separator would add an empty last component and upset the comparison in IsInside:
    // "/data/" would no longer match the start of "/data/x". The first condition leaves the root
    // "/" alone.
    if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
    return resolved;
}

}  // namespace

stdfs::path Join(const stdfs::path& a, std::string_view b) { return a / stdfs::path(b); }

bool Exists(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(path, error);
}

bool IsDirectory(const stdfs::path& path) {
    std::error_code error;
    return stdfs::is_directory(path, error);
}

void CreateDirectories(const stdfs::path& path) {
    std::error_code error;
    stdfs::create_directories(path, error);
    if (error) Fail("Cannot create the folder", path, error);
    // create_directories reports no error when a file already holds the name.
    if (!stdfs::is_directory(path, error)) Fail("Cannot create the folder", path, ENOTDIR);
}

void Delete(const stdfs::path& path) {
    std::error_code error;
    stdfs::remove_all(path, error);
    if (error && error != std::errc::no_such_file_or_directory) Fail("Cannot delete", path, error);
}

std::vector<std::uint8_t> ReadAllBytes(const stdfs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open", path, errno);
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) Fail("Cannot read", path, errno);
    // Opening a folder for reading can succeed, so it is refused here with a clear reason.
    if (S_ISDIR(info.st_mode)) Fail("Cannot read", path, EISDIR);
    std::vector<std::uint8_t> bytes;
    // The size is a hint only: the file may grow or shrink while it is read.
    std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    // The spare byte lets the end be noticed without growing: a 100-byte file gets 101 bytes, the
    // first read can fill 100, and the next asks for 1 and returns 0. A file reporting size 0, as
    // those in /proc do, starts with 64 KiB.
    bytes.resize(capacity);
    std::size_t done = 0;
    for (;;) {
        // A full buffer must grow first, since a read of zero bytes returns 0 and would look like
        // the end of the file.
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read", path, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::string ReadAllText(const stdfs::path& path) {
    std::vector<std::uint8_t> bytes = ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// There is no fsync here, so returning normally means the system accepted the data, not that it is
// on disk.
void WriteAllBytes(const stdfs::path& path, std::span<const std::uint8_t> bytes) {
    CreateParent(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Fail("Cannot write", path, errno);
    FileDescriptor file(fd);
    if (int error = WriteFully(file.Get(), bytes)) Fail("Cannot write", path, error);
    if (int error = file.Close()) Fail("Cannot write", path, error);
}

void WriteAllText(const stdfs::path& path, std::string_view text) {
    WriteAllBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void WriteAllBytesAtomic(const stdfs::path& path, std::span<const std::uint8_t> bytes) {
    WriteAtomic(path, bytes, {});
}

void WriteAllTextAtomic(const stdfs::path& path, std::string_view text) {
    WriteAllBytesAtomic(path,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Task<std::vector<std::uint8_t>> ReadAllBytesAsync(stdfs::path path, CancellationToken token) {
    token.ThrowIfCancellationRequested();
    // The work is a named local, not a temporary inside the co_await: GCC 12 destroys such
    // temporaries twice.
    auto work = [path] { return ReadAllBytes(path); };
    std::vector<std::uint8_t> bytes = co_await Run(std::move(work));
    // A running read is not interrupted; cancellation during it takes effect only here, once the
    // bytes are in.
    token.ThrowIfCancellationRequested();
    co_return bytes;
}

Task<void> WriteAllBytesAsync(stdfs::path path, std::vector<std::uint8_t> bytes,
                              CancellationToken token, bool atomic) {
    token.ThrowIfCancellationRequested();
    // Path and bytes are moved into the closure, so the work owns its data and the contents are
    // not copied here.
    auto work = [path = std::move(path), bytes = std::move(bytes), token, atomic] {
        if (atomic) {
            WriteAtomic(path, bytes, [&token] { token.ThrowIfCancellationRequested(); });
        } else {
            WriteAllBytes(path, bytes);
        }
    };
    // No token check follows: after the rename a cancellation must not report failure for a file
    // that has already been replaced.
    co_await Run(std::move(work));
}

bool IsInside(const stdfs::path& root, const stdfs::path& candidate) {
    if (root.empty() || candidate.empty() || HasNul(root) || HasNul(candidate)) return false;
    auto base = Resolve(root);
    auto target = Resolve(candidate.is_absolute() ? candidate : root / candidate);
    if (!base || !target) return false;
    // Comparing by component rather than by character keeps "/data/save2" out of "/data/save". The
    // root must be used up and the target must have something left, so the root itself fails.
    // Without links, "../x" under "/data/save" resolves to "/data/x" and differs at "save".
    auto [baseEnd, targetAt] =
        std::mismatch(base->begin(), base->end(), target->begin(), target->end());
    return baseEnd == base->end() && targetAt != target->end();
}

}  // namespace engine::fs
