#pragma once
// Zip archives through libzip: a reader for downloaded archives (cube-map faces, exports) and a
// writer for the service's own archives. The reader reports names as the archive holds them;
// whoever extracts must check them (engine::fs::IsInside) before using one as a path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One entry of an archive, as its central directory describes it.
struct ZipEntry {
    std::string name;         // as stored, '/' separated; folders end with '/'
    std::uint64_t size = 0;   // uncompressed
    bool isDirectory = false;
};

// Reads an archive from a file or from memory. Move-only; reads are serialised inside, so one
// reader may be shared by several threads.
class ZipReader {
public:
    // Throws ZipError when the file is missing or not a sound archive.
    static ZipReader Open(const std::filesystem::path& path);
    static ZipReader FromBuffer(std::vector<std::uint8_t> bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    // In archive order.
    const std::vector<ZipEntry>& Entries() const;
    // The index of the entry with exactly this name.
    std::optional<std::size_t> Find(std::string_view name) const;
    // The whole entry, CRC checked. Throws ZipError for a bad index, bad CRC, truncated or
    // undecodable data, encrypted entries or unsupported compression.
    std::vector<std::uint8_t> Read(std::size_t index) const;
    // The entry in chunks of at most 64 KiB, in order; the CRC is checked after the last chunk,
    // so a consumer must be ready to discard what it got when this throws ZipError. Never more
    // than the entry's size in all: data beyond it is a ZipError before it is handed on.
    void ReadStream(std::size_t index,
                    const std::function<void(std::span<const std::uint8_t>)>& consume) const;

private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Builds an archive in memory and writes it out on Close() (atomically: readers see no archive or
// the whole one). Entry names are stored as given; a name used twice is refused with ZipError.
class ZipWriter {
public:
    // An archive bound for `path`.
    explicit ZipWriter(const std::filesystem::path& path);
    // An archive that stays in memory: finish it with CloseToBuffer().
    ZipWriter();
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Discards the archive if it was not closed.
    ~ZipWriter();

    // Copies `data`; `compress` false stores it as it is (pictures that are compressed already).
    void Add(std::string_view name, std::span<const std::uint8_t> data, bool compress = true);
    // A folder entry ("name/").
    void AddDirectory(std::string_view name);
    // Writes the archive to the path given at construction, atomically. Throws ZipError, also
    // when the file cannot be written and for an in-memory writer. Closing twice is an error.
    void Close();
    // Finishes the archive and returns its bytes.
    std::vector<std::uint8_t> CloseToBuffer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
