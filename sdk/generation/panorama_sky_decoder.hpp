#pragma once
// Turns the bytes of a downloaded panorama into the faces of its sky, on worker threads and on
// plain memory (the generator makes the engine objects on the main thread). A JPEG gives a
// preview first: a reduced decode of the same file (libjpeg-turbo's 1/2, 1/4 or 1/8 scale)
// converted to small faces by the same conversion, so it shows the same directions in the same
// colours, only softer. Then the full cube, whose face blocks are converted while the panorama
// is still decoding, each as soon as the panorama rows it reads are written.
//
// How fast the preview comes depends on the file: the entropy decoding of a reduced decode costs
// almost what a full decode costs, so the preview is cheap only where the file can be decoded in
// parallel bands (restart markers at row starts, as our service writes them). Elsewhere the
// preview is decoded beside the full picture and shown only if it is ready first.
//
// The file's bytes and the decoded panorama are scratch memory, kept for the next panorama
// (about 63 MB for a 6144 x 3072 one): a fresh block costs a page fault per page, and on a
// loaded virtual machine faulting in 56 MB took longer than decoding into it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "engine/render/buffer_allocator.hpp"

namespace vellacor {

class PanoramaSkyDecoder {
public:
    // Six RGBA faces one after the other (+X, -X, +Y, -Y, +Z, -Z), top row first. Move-only:
    // 100 MB for 2048 faces, which a task result must hand on, not copy to its awaiter.
    struct Faces {
        int size = 0;
        engine::Buffer<std::uint8_t> pixels;

        Faces() = default;
        Faces(Faces&&) = default;
        Faces& operator=(Faces&&) = default;
        Faces(const Faces&) = delete;
        Faces& operator=(const Faces&) = delete;
    };
    struct Settings {
        int faceSize = 2048;
        // 0: no preview. A preview is made only when a reduced decode still holds at least four
        // times its face size across (a face spans a quarter of the panorama).
        int previewFaceSize = 256;
        // Gamma to linear, as PanoramicToCubemap in linear colour space.
        bool linear = false;
    };
    // Called on a worker thread with the preview faces, before the full ones are done.
    using PreviewReady = std::function<void(Faces)>;
    // Asked between bands of rows; true stops the decode with engine::OperationCanceledError.
    using Cancelled = std::function<bool()>;

    // Decodes `bytes` (JPEG or PNG) into the full faces; throws ImageError for bytes that are
    // not a sound picture. `preview` may be empty.
    static Faces Decode(std::span<const std::uint8_t> bytes, const Settings& settings, const PreviewReady& preview,
                        const Cancelled& cancelled);
    // The same for the file at `path` (IoError when it cannot be read).
    static Faces DecodeFile(const std::filesystem::path& path, const Settings& settings, const PreviewReady& preview,
                            const Cancelled& cancelled);
    // The scale of the preview decode of a panorama `width` pixels across: 2, 4 or 8, or 0 when
    // none keeps four times `previewFaceSize` across.
    static int PreviewScale(int width, int previewFaceSize);
};

}  // namespace vellacor
