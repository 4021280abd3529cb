#pragma once
// A folder the program under test cannot write in (read-only) or can fill (a few kilobytes), for
// tests of unwritable folders and full disks. chmod does not stop root, so as root the folder
// is a small tmpfs mounted there (read-only for the first kind); where neither works, Usable()
// is false and Why() says so, for GTEST_SKIP. Refusal() is the system's text for a file that
// cannot be made there, which differs between a read-only mount and a chmod-ed folder.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace support {

class LimitedFolder {
public:
    enum class Kind { ReadOnly, Small };

    // Makes `path` (which must not exist yet) a folder of that kind; a small one holds about
    // `bytes`. A read-only folder is empty (nothing can be put in it first).
    LimitedFolder(std::filesystem::path path, Kind kind, std::size_t bytes = 64 * 1024) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        if (::geteuid() != 0 && kind == Kind::ReadOnly) {
            ::chmod(path_.c_str(), 0555);
            usable_ = ::access(path_.c_str(), W_OK) != 0;
            refusal_ = std::strerror(EACCES);
            if (!usable_) why_ = "chmod does not stop this user from writing";
            return;
        }
        if (::geteuid() != 0) {
            why_ = "a full disk needs a small tmpfs, which only root may mount here";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        unsigned long flags = MS_NOSUID | MS_NODEV | (kind == Kind::ReadOnly ? MS_RDONLY : 0);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs for the test (") + std::strerror(errno) + ")";
            return;
        }
        mounted_ = true;
        usable_ = true;
        refusal_ = std::strerror(kind == Kind::ReadOnly ? EROFS : ENOSPC);
    }
    ~LimitedFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        ::chmod(path_.c_str(), 0755);
    }
    LimitedFolder(const LimitedFolder&) = delete;
    LimitedFolder& operator=(const LimitedFolder&) = delete;

    bool Usable() const { return usable_; }
    const std::string& Why() const { return why_; }
    // "Read-only file system", "Permission denied" or "No space left on device".
    const std::string& Refusal() const { return refusal_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    bool usable_ = false;
    std::string why_;
    std::string refusal_;
};

}  // namespace support
