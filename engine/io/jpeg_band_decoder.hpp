#pragma once
// Decodes a JPEG in bands of rows, for pictures large enough that waiting for the whole decode
// shows (panoramas). Where the file has restart markers at the start of rows (one interleaved
// scan, baseline or extended sequential, as our service writes its panoramas), the bands are
// decoded in parallel on the worker threads, each as a small JPEG of its own made of the file's
// header and the band's entropy data; otherwise the file is decoded from top to bottom on the
// calling thread. Either way the caller hears of each run of rows as soon as it is written, so
// work on them can start while the rest decodes.
//
// The pixels are those DecodeImage gives, byte for byte: a band is decoded with one row of
// blocks more above and below it, which are thrown away, so that the chroma upsampling at its
// edges sees the same neighbours as in a whole decode. A reduced scale (1/2, 1/4, 1/8) is
// libjpeg-turbo's scaled decode; it still reads every coefficient of the file (the entropy
// decoding is most of a decode's time), so it is cheap only when it too runs in bands.
//
// Same rules as image_codec.hpp: nothing of the file is trusted, warnings count as damage, and
// failures are ImageError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace engine {

class JpegBandDecoder {
public:
    // Reads the header and finds the restart markers. Throws ImageError when the bytes are not a
    // readable JPEG or the picture is larger than the decoders accept. `bytes` must outlive the
    // decoder.
    explicit JpegBandDecoder(std::span<const std::uint8_t> bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The size a decode at 1 / `scale` gives (rounded up, as libjpeg does).
    int ScaledWidth(int scale) const;
    int ScaledHeight(int scale) const;
    // Whether the file can be decoded in independent bands (restart markers at row starts).
    bool IsSplittable() const { return splittable_; }

    // Told of rows [first, first + count) of the decode (file order: row 0 is the picture's top,
    // at the decode's scale) once they are in the output. With bands it is called from several
    // threads, possibly at the same time. Throwing stops the decode: bands not yet begun are not
    // decoded and Decode rethrows the first exception once the bands under way have ended.
    using RowsWritten = std::function<void(int first, int count)>;

    // `channels` 1 (grey), 3 (RGB) or 4 (RGBA, alpha 255); `scale` 1, 2, 4 or 8. `out` holds at
    // least ScaledWidth * ScaledHeight * channels bytes; `flipVertically` puts the bottom row
    // first. Bands run on up to WorkerPool::ThreadCount threads (one thread decodes top to
    // bottom). Throws ImageError for damaged data, std::invalid_argument for bad arguments.
    void Decode(int channels, int scale, std::span<std::uint8_t> out, bool flipVertically,
                const RowsWritten& rowsWritten = {}) const;

private:
    struct Band {
        int firstRow, endRow;        // rows of blocks kept
        int decodeFirst, decodeEnd;  // rows of blocks decoded (one more each side, where there is one)
    };
    std::vector<Band> Bands(unsigned count) const;
    std::vector<std::uint8_t> BandFile(const Band& band) const;
    // Byte offset of the entropy data of the restart interval that begins block row `row`.
    std::size_t RowStart(int row) const;

    std::span<const std::uint8_t> bytes_;
    int width_ = 0;
    int height_ = 0;
    bool splittable_ = false;
    std::size_t heightOffset_ = 0;  // of the frame header's height field
    std::size_t scanStart_ = 0;     // first byte of entropy data
    std::size_t scanEnd_ = 0;       // the marker that ends the scan
    int blockRows_ = 0;             // rows of MCUs
    int blockHeight_ = 0;           // pixel rows per MCU row
    int mcusPerRow_ = 0;
    int restartInterval_ = 0;                 // MCUs per restart interval
    std::vector<std::size_t> restartMarkers_;  // offset of each RSTn marker, in order
};

}  // namespace engine
