#include "sdk/generation/panorama_sky_decoder.hpp"

#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <exception>
#include <fstream>
#include <vector>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"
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

// Scratch blocks of earlier decodes, handed out again: at most a few, the largest kept.
class ScratchPool {
public:
    static constexpr std::size_t kKeep = 3;  // file bytes, full and preview panoramas

    engine::Buffer<std::uint8_t> Take(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            // The smallest block that holds `bytes`.
            auto best = blocks_.end();
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
                if (it->capacity() >= bytes && (best == blocks_.end() || it->capacity() < best->capacity())) best = it;
            }
            if (best != blocks_.end()) {
                engine::Buffer<std::uint8_t> block = std::move(*best);
                blocks_.erase(best);
                block.resize(bytes);  // within its capacity: no new memory, nothing written
                return block;
            }
        }
        engine::Buffer<std::uint8_t> block;
        block.resize(bytes);
        return block;
    }
    void Give(engine::Buffer<std::uint8_t> block) {
        if (block.capacity() == 0) return;
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
        if (blocks_.size() > kKeep) {
            auto smallest = std::min_element(blocks_.begin(), blocks_.end(),
                                             [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
            blocks_.erase(smallest);
        }
    }

private:
    std::mutex mutex_;
    std::vector<engine::Buffer<std::uint8_t>> blocks_;
};

ScratchPool& Scratch() {
    static ScratchPool pool;
    return pool;
}

// A scratch block for one decode, back to the pool however the decode ends.
struct ScratchBlock {
    engine::Buffer<std::uint8_t> bytes;
    explicit ScratchBlock(std::size_t size) : bytes(Scratch().Take(size)) {}
    ~ScratchBlock() { Scratch().Give(std::move(bytes)); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
};

void ThrowIfCancelled(const PanoramaSkyDecoder::Cancelled& cancelled) {
    if (cancelled && cancelled()) throw engine::OperationCanceledError();
}

// Decodes at 1 / `scale`, bottom row first as textures are, and converts each face block as soon
// as the rows it reads are in.
Faces DecodeAndConvert(const engine::JpegBandDecoder& decoder, int scale, int faceSize, bool linear,
                       const PanoramaSkyDecoder::Cancelled& cancelled) {
    const int width = decoder.ScaledWidth(scale), height = decoder.ScaledHeight(scale);
    ScratchBlock scratch(std::size_t(width) * std::size_t(height) * 3);
    engine::Buffer<std::uint8_t>& panorama = scratch.bytes;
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

PanoramaSkyDecoder::Faces PanoramaSkyDecoder::DecodeFile(const std::filesystem::path& path, const Settings& settings,
                                                         const PreviewReady& preview, const Cancelled& cancelled) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!file || error) throw engine::IoError("Cannot read \"" + path.string() + "\"");
    ScratchBlock bytes{static_cast<std::size_t>(size)};
    if (!file.read(reinterpret_cast<char*>(bytes.bytes.data()), std::streamsize(size)) ||
        file.peek() != std::char_traits<char>::eof()) {
        throw engine::IoError("Cannot read \"" + path.string() + "\" (it changed while it was read)");
    }
    return Decode(bytes.bytes, settings, preview, cancelled);
}

PanoramaSkyDecoder::Faces PanoramaSkyDecoder::Decode(std::span<const std::uint8_t> bytes, const Settings& settings,
                                                     const PreviewReady& preview, const Cancelled& cancelled) {
    if (engine::DetectImageType(bytes) != engine::ImageFileType::Jpeg) {
        // PNG has no reduced decode; the picture is decoded whole, then converted.
        const engine::ImageInfo info = engine::ReadImageInfo(bytes);
        ScratchBlock scratch(std::size_t(info.width) * std::size_t(info.height) * std::size_t(info.channels));
        engine::Buffer<std::uint8_t>& panorama = scratch.bytes;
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
