#include "sdk/skybox/export_utilities.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <memory>
#include <optional>
#include <algorithm>
#include <utility>
#include <string_view>

#include "engine/async/unhandled_error.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/log.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/io_error.hpp"
#include "engine/io/zip_archive.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

namespace {

constexpr std::array<std::pair<std::string_view, engine::CubemapFace>, 6> kFaceNames{{
    {"cube_right", engine::CubemapFace::PositiveX},
    {"cube_left", engine::CubemapFace::NegativeX},
    {"cube_up", engine::CubemapFace::PositiveY},
    {"cube_down", engine::CubemapFace::NegativeY},
    {"cube_front", engine::CubemapFace::PositiveZ},
    {"cube_back", engine::CubemapFace::NegativeZ},
}};

std::string RemoveAll(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Names from an archive are outside input: nothing may land outside the output folder.
bool IsSafeEntryName(const std::filesystem::path& folder, const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    std::filesystem::path relative(name);
    if (relative.is_absolute() || relative.has_root_path()) return false;
    return engine::fs::IsInside(folder, relative);
}

// The file an entry is written to, with its folder made and an earlier file removed; nothing for
// a folder entry and for a name that would leave `folder` (logged).
std::optional<std::filesystem::path> PrepareEntry(const engine::ZipReader& reader,
                                                  std::size_t index,
                                                  const std::filesystem::path& folder,
                                                  const std::string& archive) {
    const auto& entry = reader.Entries()[index];
    if (!IsSafeEntryName(folder, entry.name)) {
        engine::Log::Error("Skipped the entry \"" + entry.name + "\" of " + archive +
                           ": its name is absolute or leaves the folder " + folder.string());
        return std::nullopt;
    }
    auto target = (folder / entry.name).lexically_normal();
    if (entry.isDirectory) {
        engine::fs::CreateDirectories(target);
        return std::nullopt;
    }
    if (engine::fs::Exists(target) && !engine::fs::IsDirectory(target)) engine::fs::Delete(target);
    engine::fs::CreateDirectories(target.parent_path());
    return target;
}

std::string Bytes(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// Writes entry `index` to `target` chunk by chunk through a ".part" file beside it, which takes
// the target's name only when the entry is whole. `expanded` counts the bytes of the whole
// archive so far; past `limit`, or past `entryLimit` for this entry (an archive whose entries
// expand more than they said), the entry is abandoned. Runs on a worker thread.
void StreamEntry(const engine::ZipReader& reader, std::size_t index, const std::filesystem::path& target,
                 std::uint64_t& expanded, std::uint64_t limit, std::uint64_t entryLimit, const std::string& archive,
                 const engine::CancellationToken& cancellationToken) {
    std::filesystem::path part = target;
    part += ".part";
    try {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) throw engine::IoError("Cannot write " + part.string());
        std::uint64_t entryBytes = 0;
        reader.ReadStream(index, [&](std::span<const std::uint8_t> chunk) {
            cancellationToken.ThrowIfCancellationRequested();
            entryBytes += chunk.size();
            if (entryBytes > entryLimit) {
                throw VellacorException("The entry \"" + reader.Entries()[index].name + "\" of " + archive +
                                        " expands to more than " + Bytes(entryLimit));
            }
            expanded += chunk.size();
            if (expanded > limit) {
                throw VellacorException("The archive " + archive + " expands to more than " + Bytes(limit) +
                                        "; stopped at \"" + reader.Entries()[index].name + "\"");
            }
            out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
            if (!out) throw engine::IoError("Cannot write " + part.string());
        });
        out.close();
        if (!out) throw engine::IoError("Cannot write " + part.string());
        std::filesystem::rename(part, target);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw;
    }
}

}  // namespace

engine::Task<std::vector<std::string>> ExportUtilities::UnZipAsync(
    std::string path, engine::CancellationToken cancellationToken, std::uint64_t maxExpandedBytes,
    std::uint64_t maxEntryBytes) {
    std::vector<std::string> written;
    path = RemoveAll(std::move(path), "file://");
    std::shared_ptr<engine::ZipReader> reader;
    std::filesystem::path folder;
    std::exception_ptr failure;
    try {
        reader = std::make_shared<engine::ZipReader>(engine::ZipReader::Open(path));
        std::filesystem::path archive(path);
        folder = archive.parent_path() / archive.stem();
        // What the entries say they hold is checked before anything is written; the streaming
        // below holds them to it.
        std::uint64_t declared = 0;
        for (const auto& entry : reader->Entries()) {
            if (entry.size > maxEntryBytes) {
                throw VellacorException("The entry \"" + entry.name + "\" of " + path + " expands to " +
                                        Bytes(entry.size) + ", more than " + Bytes(maxEntryBytes));
            }
            // Saturating: sizes near 2^64 must not wrap around below the limit.
            declared = entry.size > UINT64_MAX - declared ? UINT64_MAX : declared + entry.size;
        }
        if (declared > maxExpandedBytes) {
            throw VellacorException("The archive " + path + " expands to " + Bytes(declared) +
                                    ", more than " + Bytes(maxExpandedBytes));
        }
        engine::fs::CreateDirectories(folder);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::size_t count = failure ? 0 : reader->Entries().size();
    auto expanded = std::make_shared<std::uint64_t>(0);
    for (std::size_t index = 0; index < count && !failure; ++index) {
        std::optional<std::filesystem::path> target;
        try {
            target = PrepareEntry(*reader, index, folder, path);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (!target) continue;
        try {
            // A named job: GCC 12 destroys a lambda temporary of a co_await expression twice.
            auto write = [reader, index, file = *target, expanded, maxExpandedBytes, maxEntryBytes, path,
                          cancellationToken] {
                StreamEntry(*reader, index, file, *expanded, maxExpandedBytes, maxEntryBytes, path,
                            cancellationToken);
            };
            co_await engine::Run(write);
            cancellationToken.ThrowIfCancellationRequested();
            written.push_back(target->string());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (engine::IsCancellation(failure)) std::rethrow_exception(failure);
        engine::Log::Error(engine::ErrorMessage(failure));
    }
    co_return written;
}

engine::Ref<engine::Cubemap> ExportUtilities::BuildCubemap(
    const std::vector<engine::Ref<engine::Texture2D>>& textures) {
    if (textures.size() < 6) {
        throw ArgumentException("Must have 6 textures for each face of the cubemap");
    }
    for (const auto& texture : textures) {
        if (!texture) throw ArgumentNullException("A cube face texture is missing");
    }
    const int size = textures.front()->Width();
    auto cubemap = engine::MakeObject<engine::Cubemap>(size, engine::TextureFormat::RGB24, false);
    for (const auto& texture : textures) {
        auto face = std::find_if(kFaceNames.begin(), kFaceNames.end(),
                                 [&](const auto& pair) { return pair.first == texture->Name(); });
        if (face == kFaceNames.end()) continue;
        if (texture->Width() != size || texture->Height() != size) {
            throw ArgumentException("The cube face \"" + texture->Name() + "\" is " +
                                    std::to_string(texture->Width()) + "x" +
                                    std::to_string(texture->Height()) + ", the faces are " +
                                    std::to_string(size) + "x" + std::to_string(size));
        }
        auto source = std::as_const(*texture).RawData();
        const std::size_t sourcePixel = std::size_t(engine::BytesPerPixel(texture->Format()));
        auto target = cubemap->FacePixels(face->second);
        const std::size_t n = std::size_t(size);
        // Textures keep the bottom row first, cube faces the top row first.
        for (std::size_t y = 0; y < n; ++y) {
            const std::uint8_t* in = source.data() + (n - 1 - y) * n * sourcePixel;
            std::uint8_t* out = target.data() + y * n * 3;
            for (std::size_t x = 0; x < n; ++x, in += sourcePixel, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    cubemap->Apply(false);
    return cubemap;
}

engine::Ref<engine::Texture2D> ExportUtilities::Rotate(const engine::Ref<engine::Texture2D>& texture,
                                                       TextureRotation rotation) {
    if (!texture) throw ArgumentNullException("texture");
    // The size stays, so a quarter turn is a true rotation only of a square texture; for any
    // other the formulas still place every pixel inside the array (index (h-1-i) + j*h < w*h).
    // An unknown rotation places none: the texture ends transparent black.
    const std::size_t w = std::size_t(texture->Width());
    const std::size_t h = std::size_t(texture->Height());
    auto pixels = texture->GetPixels32();
    std::vector<engine::Color32> rotated(pixels.size(), engine::Color32(0, 0, 0, 0));
    const std::size_t n = pixels.size();
    for (std::size_t i = 0; i < h; ++i) {
        for (std::size_t j = 0; j < w; ++j) {
            const auto& pixel = pixels[i * w + j];
            switch (rotation) {
                case TextureRotation::Clockwise90:
                    rotated[(h - 1 - i) + j * h] = pixel;
                    break;
                case TextureRotation::Counterclockwise90:
                    rotated[i + (w - 1 - j) * h] = pixel;
                    break;
                case TextureRotation::Rotate180:
                    rotated[n - 1 - (i * w + j)] = pixel;
                    break;
                default:
                    break;
            }
        }
    }
    texture->SetPixels32(rotated);
    texture->Apply();
    return texture;
}

}  // namespace vellacor
