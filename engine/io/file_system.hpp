#pragma once
// Files and folders for the whole project: whole-file reads and writes, atomic replacement,
// asynchronous forms that keep disk work off the main thread, and the containment check that
// keeps outside input (zip entry names, requested file names) inside the folder meant for it.
// Every failure is an IoError whose message names the path and the operating system's reason.
// Not a general file API: no streams, no watching, no permissions.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"

namespace engine::fs {

// a / b. An absolute `b` replaces `a`, as std::filesystem does: Join is for names the program
// builds; names from outside must be checked with IsInside.
std::filesystem::path Join(const std::filesystem::path& a, std::string_view b);
template <class... Rest>
std::filesystem::path Join(const std::filesystem::path& a, std::string_view b, Rest&&... rest) {
    return Join(Join(a, b), std::forward<Rest>(rest)...);
}

// False also when the path cannot be examined (no permission on a parent).
bool Exists(const std::filesystem::path& path);
bool IsDirectory(const std::filesystem::path& path);
// Creates the folder and its missing parents; an existing folder is fine.
void CreateDirectories(const std::filesystem::path& path);
// Removes a file or a whole folder tree; a path that does not exist is fine.
void Delete(const std::filesystem::path& path);

std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);
std::string ReadAllText(const std::filesystem::path& path);
// Replaces the file's contents, creating missing parent folders. A failure part-way can leave a
// partial file; use WriteAllBytesAtomic where readers may look at the same time.
void WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteAllText(const std::filesystem::path& path, std::string_view text);
// Writes to a temporary file in the same folder, flushes it to disk and renames it into place;
// the temporary is removed on failure. Readers see the old file or the whole new one, never a
// half-written one, even if the process dies part-way.
void WriteAllBytesAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteAllTextAtomic(const std::filesystem::path& path, std::string_view text);

// The read runs on a worker thread and the Task completes on the main thread. A token that is
// cancelled before the read starts or by the time it ends fails the task with
// OperationCanceledError (the bytes are dropped).
Task<std::vector<std::uint8_t>> ReadAllBytesAsync(std::filesystem::path path,
                                                  CancellationToken token = {});
// The write runs on a worker thread and the Task completes on the main thread. A token that is
// cancelled before the write starts fails the task with OperationCanceledError and writes
// nothing. With `atomic`, a cancellation that arrives before the new file is renamed into place
// also fails the task and leaves no file (nor a temporary); once renamed, the write has happened
// and the task succeeds. Without `atomic`, a write that has started runs to its end.
Task<void> WriteAllBytesAsync(std::filesystem::path path, std::vector<std::uint8_t> bytes,
                              CancellationToken token = {}, bool atomic = true);

// True when `candidate` names something strictly below `root` (the root itself is not inside).
// A relative candidate is taken relative to `root`. Both are made absolute and normalised, with
// symbolic links resolved for the part of each path that exists, so "..", absolute paths and
// links that point out of the root are all refused. A candidate holding a NUL character is
// refused. The check is about names: a link created after the check is not seen.
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& candidate);

}  // namespace engine::fs
