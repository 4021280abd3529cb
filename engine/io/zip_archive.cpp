/*
 * Reads and writes zip archives through libzip, whose failures become ZipError. A reader lists the
 * entries once on opening, then answers lookups from that list and serves contents through
 * ReadStream, which Read builds on. A writer gathers entries in memory; libzip compresses and lays
 * them out only when CloseToBuffer closes the archive and copies the bytes out, and Close passes
 * those bytes to the file system. One attempt at closing the archive ends a writer, whether it
 * succeeds or not.
 */
#include "engine/io/zip_archive.hpp"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/io/file_system.hpp"
#include "engine/io/io_error.hpp"

namespace engine {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Owns a zip_error_t for the calls that report through one.
struct ErrorSlot {
    zip_error_t error;
    ErrorSlot() { zip_error_init(&error); }
    ~ErrorSlot() { zip_error_fini(&error); }
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    std::string Text() { return zip_error_strerror(&error); }
};

// An archive with entry counts, names and sizes as libzip reports them after its consistency
// checks (local headers agree with the central directory).
constexpr int kOpenFlags = ZIP_RDONLY | ZIP_CHECKCONS;

std::string EntryName(const ZipEntry& entry, std::size_t index) {
    return "entry " + std::to_string(index) + " ('" + entry.name + "')";
}

}  // namespace

// Held by pointer, so moving a ZipReader leaves the buffer and the mutex in place. The destructor
// body runs before the members go, so zip_discard still finds the buffer an in-memory archive
// borrows.
struct ZipReader::Impl {
    std::string label;                  // the file, or "archive in memory", for messages
    std::vector<std::uint8_t> buffer;   // the bytes of an archive read from memory
    zip_t* archive = nullptr;
    std::vector<ZipEntry> entries;
    mutable std::mutex mutex;  // a zip_t is not safe for concurrent use

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (archive) zip_discard(archive);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw ZipError(what + " in " + label);
    }

    // Keeps libzip's own index order, because ReadStream passes the same index to zip_fopen_index.
    // If this throws, the factory's unique_ptr destroys the Impl and so discards the archive.
    void ListEntries() {
        zip_int64_t count = zip_get_num_entries(archive, 0);
        if (count < 0) Fail("Unreadable entry list");
        entries.reserve(static_cast<std::size_t>(count));
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            // The valid bits say which fields libzip filled in. ReadStream needs the size as its
            // bound, so one entry without a name or size fails the whole archive.
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
                !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
                Fail("Unreadable entry " + std::to_string(i) + " (" + zip_strerror(archive) + ")");
            }
            ZipEntry entry;
            entry.name = stat.name;
            entry.size = stat.size;
            entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
            entries.push_back(std::move(entry));
        }
    }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

ZipReader ZipReader::Open(const std::filesystem::path& path) {
    auto impl = std::make_unique<Impl>();
    impl->label = path.string();
    impl->label.insert(impl->label.begin(), '\'');
    impl->label.push_back('\'');
    if (!fs::Exists(path)) throw ZipError("No archive at " + impl->label);
    int code = 0;
    impl->archive = zip_open(path.c_str(), kOpenFlags, &code);
    if (!impl->archive) throw ZipError("Cannot open the archive " + impl->label + ": " + ErrorText(code));
    impl->ListEntries();
    return ZipReader(std::move(impl));
}

ZipReader ZipReader::FromBuffer(std::vector<std::uint8_t> bytes) {
    auto impl = std::make_unique<Impl>();
    impl->label = "archive in memory";
    if (bytes.empty()) throw ZipError("Not a zip archive (empty input)");
    // Moved in before libzip sees it, since the source keeps the raw pointer: the buffer must not
    // be resized while the archive is open.
    impl->buffer = std::move(bytes);
    ErrorSlot slot;
    // The buffer stays with the reader, so libzip borrows it (freep = 0).
    zip_source_t* source =
        zip_source_buffer_create(impl->buffer.data(), impl->buffer.size(), 0, &slot.error);
    if (!source) throw ZipError("Cannot read the archive in memory: " + slot.Text());
    impl->archive = zip_open_from_source(source, kOpenFlags, &slot.error);
    if (!impl->archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it.
        zip_source_free(source);
        throw ZipError("Cannot open the archive in memory: " + slot.Text());
    }
    impl->ListEntries();
    return ZipReader(std::move(impl));
}

const std::vector<ZipEntry>& ZipReader::Entries() const { return impl_->entries; }

std::optional<std::size_t> ZipReader::Find(std::string_view name) const {
    for (std::size_t i = 0; i < impl_->entries.size(); ++i) {
        // Case matters, and the first match wins when a name occurs twice.
        if (impl_->entries[i].name == name) return i;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ZipReader::Read(std::size_t index) const {
    std::vector<std::uint8_t> bytes;
    // A bad index is passed over here because ReadStream throws for it. For a good one at most 64
    // MiB is reserved; a larger entry grows as its chunks arrive.
    if (index < impl_->entries.size()) {
        // Only as much as the directory promises up front: a lying size must not allocate.
        bytes.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(impl_->entries[index].size, 64u << 20)));
    }
    ReadStream(index, [&bytes](std::span<const std::uint8_t> chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    });
    return bytes;
}

void ZipReader::ReadStream(
    std::size_t index, const std::function<void(std::span<const std::uint8_t>)>& consume) const {
    // Held for the whole entry, the consume calls included, so consume must not read from the same
    // reader: a std::mutex cannot be locked again by its owner.
    std::lock_guard lock(impl_->mutex);
    if (index >= impl_->entries.size()) {
        impl_->Fail("No entry " + std::to_string(index) + " (the archive has " +
                    std::to_string(impl_->entries.size()) + ")");
    }
    const ZipEntry& entry = impl_->entries[index];
    zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
    if (!file) {
        impl_->Fail("Cannot open " + EntryName(entry, index) + ": " + zip_strerror(impl_->archive));
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> guard(file, &zip_fclose);
    std::vector<std::uint8_t> chunk(kChunkBytes);
    std::uint64_t total = 0;
    // Read to the end (libzip checks the CRC only there), but never past the size the directory
    // promised: callers bound what they unpack by those sizes, so an entry that expands further
    // (a bomb with a lying directory) stops here before its excess reaches them.
    for (;;) {
        zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
        if (n < 0) {
            impl_->Fail("Damaged data in " + EntryName(entry, index) + ": " + zip_file_strerror(file));
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Tested before consume: for a 100-byte entry, reads of 60 and 50 bytes make 110, so the
        // consumer gets the 60 and never the 50.
        if (total > entry.size) {
            impl_->Fail("Damaged data in " + EntryName(entry, index) + ": it holds more than the " +
                        std::to_string(entry.size) + " bytes its directory entry says");
        }
        consume(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
    }
    // Closed by hand to see the error code; without release() the guard would close the file a
    // second time.
    int code = zip_fclose(guard.release());
    if (code != 0) impl_->Fail("Damaged data in " + EntryName(entry, index) + ": " + ErrorText(code));
    // An excess already threw in the loop, so only a shortfall is caught here, such as 900 of 1000
    // bytes.
    if (total != entry.size) {
        impl_->Fail("Truncated " + EntryName(entry, index) + ": " + std::to_string(total) + " of " +
                    std::to_string(entry.size) + " bytes");
    }
}

struct ZipWriter::Impl {
    std::optional<std::filesystem::path> target;
    zip_source_t* output = nullptr;  // the in-memory archive; we hold a reference of our own
    zip_t* archive = nullptr;
    // Successful additions, folders included; at zero CloseToBuffer returns EmptyArchive().
    std::size_t count = 0;

    Impl() {
        ErrorSlot slot;
        output = zip_source_buffer_create(nullptr, 0, 0, &slot.error);
        if (!output) throw ZipError("Cannot start an archive: " + slot.Text());
        archive = zip_open_from_source(output, ZIP_TRUNCATE, &slot.error);
        if (!archive) {
            // The destructor does not run when the constructor throws, so the source is released
            // here.
            zip_source_free(output);
            output = nullptr;
            throw ZipError("Cannot start an archive: " + slot.Text());
        }
        // The archive took over the first reference and drops it when closed; this second one
        // keeps the finished bytes readable for CloseToBuffer.
        zip_source_keep(output);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (archive) zip_discard(archive);
        if (output) zip_source_free(output);
    }

    // Add, AddDirectory and CloseToBuffer all start here, so the null archive left by a close
    // attempt refuses further use.
    zip_t* Open() const {
        if (!archive) throw ZipError("The archive is already closed");
        return archive;
    }
};

namespace {

// Names reach libzip as C strings, where a NUL after the first letter of "ab" would cut the name
// to "a". The returned copy is terminated, which a string_view need not be.
std::string CheckedName(std::string_view name) {
    if (name.empty()) throw ZipError("A zip entry needs a name");
    if (name.find('\0') != std::string_view::npos) {
        throw ZipError("A zip entry name cannot hold a NUL character");
    }
    return std::string(name);
}

// What an archive without entries is: its end-of-central-directory record alone (libzip writes
// nothing at all for one).
std::vector<std::uint8_t> EmptyArchive() {
    std::vector<std::uint8_t> bytes(22, 0);
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    impl_->target = path;
}
ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

void ZipWriter::Add(std::string_view name, std::span<const std::uint8_t> data, bool compress) {
    zip_t* archive = impl_->Open();
    std::string entryName = CheckedName(name);
    void* copy = nullptr;
    if (!data.empty()) {
        // libzip reads the data only at zip_close, when the caller's span may be gone. The copy
        // comes from malloc because the flag 1 below makes libzip release it with free().
        copy = std::malloc(data.size());
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, data.data(), data.size());
    }
    zip_source_t* source = zip_source_buffer(archive, copy, data.size(), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        throw ZipError("Cannot add '" + entryName + "': " + zip_strerror(archive));
    }
    // Without ZIP_FL_OVERWRITE a name already in the archive is an error instead of a replacement.
    zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive did not take the source over, and freeing it frees the copy too.
        zip_source_free(source);
        throw ZipError("Cannot add '" + entryName + "': " + zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) {
        throw ZipError("Cannot add '" + entryName + "': " + zip_strerror(archive));
    }
    ++impl_->count;
}

void ZipWriter::AddDirectory(std::string_view name) {
    zip_t* archive = impl_->Open();
    std::string entryName = CheckedName(name);
    if (zip_dir_add(archive, entryName.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        throw ZipError("Cannot add the folder '" + entryName + "': " + zip_strerror(archive));
    }
    ++impl_->count;
}

std::vector<std::uint8_t> ZipWriter::CloseToBuffer() {
    zip_t* archive = impl_->Open();
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive allocated, so it is discarded here, but only after
        // the message it owns has been copied.
        std::string reason = zip_strerror(archive);
        zip_discard(archive);
        impl_->archive = nullptr;
        throw ZipError("Cannot write the archive: " + reason);
    }
    impl_->archive = nullptr;
    if (impl_->count == 0) return EmptyArchive();
    zip_source_t* output = impl_->output;
    std::vector<std::uint8_t> bytes;
    bool ok = zip_source_open(output) == 0;
    if (ok) {
        // The position at the end is the size; the second seek goes back so that the read starts
        // at byte 0. A read shorter than that size counts as a failure.
        ok = zip_source_seek(output, 0, SEEK_END) == 0;
        zip_int64_t size = ok ? zip_source_tell(output) : -1;
        ok = size >= 0 && zip_source_seek(output, 0, SEEK_SET) == 0;
        if (ok) {
            bytes.resize(static_cast<std::size_t>(size));
            ok = zip_source_read(output, bytes.data(), bytes.size()) == size;
        }
        zip_source_close(output);
    }
    if (!ok) {
        throw ZipError(std::string("Cannot collect the archive: ") +
                       zip_error_strerror(zip_source_error(output)));
    }
    return bytes;
}

void ZipWriter::Close() {
    // Checked before closing, so a writer without a target can still be finished with
    // CloseToBuffer().
    if (!impl_->target) throw ZipError("An archive in memory is finished with CloseToBuffer()");
    std::vector<std::uint8_t> bytes = CloseToBuffer();
    // A failed write also reaches callers as ZipError. The archive is closed by then, so calling
    // Close() again throws instead of retrying.
    try {
        fs::WriteAllBytesAtomic(*impl_->target, bytes);
    } catch (const IoError& error) {
        throw ZipError(error.what());
    }
}

}  // namespace engine
