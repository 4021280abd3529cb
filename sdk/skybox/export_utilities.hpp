#pragma once
// Helpers for exported skybox files: unpacking a cube-map archive next to itself, assembling six
// face textures into a cube texture, and turning a texture by quarter turns.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"
#include "engine/core/object.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/texture_2d.hpp"

namespace vellacor {

class ExportUtilities {
public:
    enum class TextureRotation : std::int32_t {
        Clockwise90 = 0,
        Counterclockwise90 = 1,
        Rotate180 = 2,
    };

    // Unpacks the archive at `path` ("file://" prefixes are removed) into a folder named after it
    // without extension, next to it, and returns the files written, in archive order. An entry
    // whose name is absolute or climbs out of that folder is skipped with an error line; a failure
    // to read the archive or write an entry is logged and ends the unpacking with the files
    // written so far. A cancellation is raised (OperationCanceledError). Entries are streamed to
    // disk, never held whole in memory, and an archive that expands to more than
    // `maxExpandedBytes` in all, or holds an entry larger than `maxEntryBytes`, is refused (by
    // its declared sizes before anything is written, and by the bytes actually read: an entry
    // that holds more than it declares fails there); an entry that is not whole leaves no file.
    static constexpr std::uint64_t kMaxExpandedBytes = std::uint64_t(1) << 30;
    static constexpr std::uint64_t kMaxEntryBytes = std::uint64_t(512) << 20;
    static engine::Task<std::vector<std::string>> UnZipAsync(
        std::string path, engine::CancellationToken cancellationToken = {},
        std::uint64_t maxExpandedBytes = kMaxExpandedBytes, std::uint64_t maxEntryBytes = kMaxEntryBytes);

    // A cube texture (RGB24, no mipmaps) from face textures named cube_right (+X), cube_left
    // (-X), cube_up (+Y), cube_down (-Y), cube_front (+Z) and cube_back (-Z); other names are
    // ignored and a later face of the same name wins. Each picture is placed as it looks (its top
    // row at the top of the face). The face size is the first texture's width. Throws
    // ArgumentException for fewer than 6 textures ("Must have 6 textures for each face of the
    // cubemap"), an absent texture, or a face that is not size x size.
    static engine::Ref<engine::Cubemap> BuildCubemap(
        const std::vector<engine::Ref<engine::Texture2D>>& textures);

    // Turns the pixels of `texture` in place and applies it; returns the same texture. The size
    // stays, so the quarter turns need a square texture (ArgumentException otherwise, as for an
    // absent texture or an unknown rotation); the texture is unchanged when it throws.
    static engine::Ref<engine::Texture2D> Rotate(const engine::Ref<engine::Texture2D>& texture,
                                                 TextureRotation rotation);
};

}  // namespace vellacor
