#include "engine/io/zip_archive.hpp"

#include "engine/io/io_error.hpp"

namespace engine {

struct ZipReader::Impl {
    std::vector<ZipEntry> entries;
};
ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;
ZipReader ZipReader::Open(const std::filesystem::path&) { throw ZipError("not yet"); }
ZipReader ZipReader::FromBuffer(std::vector<std::uint8_t>) { throw ZipError("not yet"); }
const std::vector<ZipEntry>& ZipReader::Entries() const { return impl_->entries; }
std::optional<std::size_t> ZipReader::Find(std::string_view) const { return std::nullopt; }
std::vector<std::uint8_t> ZipReader::Read(std::size_t) const { throw ZipError("not yet"); }
void ZipReader::ReadStream(std::size_t,
                           const std::function<void(std::span<const std::uint8_t>)>&) const {
    throw ZipError("not yet");
}

struct ZipWriter::Impl {};
ZipWriter::ZipWriter(const std::filesystem::path&) : impl_(std::make_unique<Impl>()) {}
ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;
void ZipWriter::Add(std::string_view, std::span<const std::uint8_t>, bool) { throw ZipError("not yet"); }
void ZipWriter::AddDirectory(std::string_view) { throw ZipError("not yet"); }
void ZipWriter::Close() { throw ZipError("not yet"); }
std::vector<std::uint8_t> ZipWriter::CloseToBuffer() { throw ZipError("not yet"); }

}  // namespace engine
