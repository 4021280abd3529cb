#include "sdk/generation/panorama_sky_decoder.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/jpeg_band_decoder.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"

namespace vellacor {
namespace {

using Faces = PanoramaSkyDecoder::Faces;
using Conversion = PanoramicToCubemap::IncrementalConversion;

Faces NewFaces(int size) {
    Faces faces;
    faces.size = size;
    faces.pixels.resize(std::size_t(size) * std::size_t(size) * 4 * 6);
    return faces;
}

void ThrowIfCancelled(const PanoramaSkyDecoder::Cancelled& cancelled) {
    if (cancelled && cancelled()) throw engine::OperationCanceledError();
}

// Decodes at 1 / `scale`, bottom row first as textures are, and converts each face block as soon
// as the rows it reads are in.
Faces DecodeAndConvert(const engine::JpegBandDecoder& decoder, int scale, int faceSize, bool linear,
                       const PanoramaSkyDecoder::Cancelled& cancelled) {
    const int width = decoder.ScaledWidth(scale), height = decoder.ScaledHeight(scale);
    engine::Buffer<std::uint8_t> panorama(std::size_t(width) * std::size_t(height) * 3);
    Faces faces = NewFaces(faceSize);
    // Declared after the memory it works on: on a failure it stops its work before that goes.
    Conversion conversion(panorama.data(), width, height, 3, faceSize, linear, faces.pixels.data());
    decoder.Decode(3, scale, panorama, true, [&](int first, int count) {
        ThrowIfCancelled(cancelled);
        conversion.RowsWritten(height - first - count, count);
    });
    ThrowIfCancelled(cancelled);
    conversion.Finish();
    return faces;
}

// A job that borrows the caller's locals: the caller waits for it once it has begun, and makes
// sure it never begins after the caller has left. (Waiting for a job not yet begun could wait
// for ever when the pool's threads are all waiting the same way.)
struct BorrowingJob {
    std::mutex mutex;
    std::condition_variable finished;
    bool begun = false, closed = false, done = false;

    bool Begin() {
        std::lock_guard lock(mutex);
        if (closed) return false;
        begun = true;
        return true;
    }
    void End() {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    }
    void Close() {
        std::unique_lock lock(mutex);
        closed = true;
        finished.wait(lock, [&] { return !begun || done; });
    }
};

struct CloseOnExit {
    BorrowingJob& job;
    ~CloseOnExit() { job.Close(); }
};

}  // namespace

int PanoramaSkyDecoder::PreviewScale(int width, int previewFaceSize) {
    if (previewFaceSize <= 0) return 0;
    for (int scale : {8, 4, 2}) {
        if ((width + scale - 1) / scale >= 4 * previewFaceSize) return scale;
    }
    return 0;
}

PanoramaSkyDecoder::Faces PanoramaSkyDecoder::Decode(std::span<const std::uint8_t> bytes, const Settings& settings,
                                                     const PreviewReady& preview, const Cancelled& cancelled) {
    if (engine::DetectImageType(bytes) != engine::ImageFileType::Jpeg) {
        // PNG has no reduced decode; the picture is decoded whole, then converted.
        const engine::ImageInfo info = engine::ReadImageInfo(bytes);
        engine::Buffer<std::uint8_t> panorama(std::size_t(info.width) * std::size_t(info.height) *
                                              std::size_t(info.channels));
        engine::DecodeImageInto(bytes, info.channels, panorama, true);
        ThrowIfCancelled(cancelled);
        Faces faces = NewFaces(settings.faceSize);
        Conversion(panorama.data(), info.width, info.height, info.channels, settings.faceSize, settings.linear,
                   faces.pixels.data())
            .Finish();
        return faces;
    }

    const engine::JpegBandDecoder decoder(bytes);
    const int scale = preview ? PreviewScale(decoder.Width(), settings.previewFaceSize) : 0;
    if (scale == 0) return DecodeAndConvert(decoder, 1, settings.faceSize, settings.linear, cancelled);
    if (decoder.IsSplittable() || engine::WorkerPool::ThreadCount() <= 1) {
        // In bands the preview takes a fraction of the full decode: first one, then the other.
        preview(DecodeAndConvert(decoder, scale, settings.previewFaceSize, settings.linear, cancelled));
        return DecodeAndConvert(decoder, 1, settings.faceSize, settings.linear, cancelled);
    }
    // A file decoded in one piece: the preview is decoded beside the full picture and handed on
    // only if it is ready first. Its failures are the full decode's to report.
    auto job = std::make_shared<BorrowingJob>();
    std::atomic<bool> fullDone{false};
    engine::WorkerPool::Shared().Enqueue([job, &decoder, &settings, &preview, &cancelled, &fullDone, scale] {
        if (!job->Begin()) return;
        try {
            Faces faces = DecodeAndConvert(decoder, scale, settings.previewFaceSize, settings.linear, cancelled);
            if (!fullDone) preview(std::move(faces));
        } catch (...) {
        }
        job->End();
    });
    CloseOnExit close{*job};
    Faces faces = DecodeAndConvert(decoder, 1, settings.faceSize, settings.linear, cancelled);
    fullDone = true;
    return faces;
}

}  // namespace vellacor
