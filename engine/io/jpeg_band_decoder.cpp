/*
 * Decodes one JPEG either from top to bottom or as several bands at once, writing rows straight
 * into the caller's buffer. The constructor walks the marker segments and then the entropy data,
 * recording where the scan and its restart markers lie; if something does not fit, the file stays
 * unsplittable and is decoded whole. Decode has Bands divide the rows of blocks, BandFile turns
 * each band into a small JPEG, and DecodeSegment runs libjpeg on it. Decoding just reads the
 * members, so the bands share them without a lock.
 */
#include "engine/io/jpeg_band_decoder.hpp"


#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/async/worker_pool.hpp"
#include "engine/io/detail/jpeg_codec.hpp"
#include "engine/io/detail/libjpeg_error.hpp"
#include "engine/io/io_error.hpp"

namespace engine {
namespace {

// TurboJPEG refuses progressive files of more scans than this (they are built to make a decoder
// loop); the row decoder refuses them the same way.
constexpr int kMaxScans = 500;
constexpr int kAnnounceRows = 16;

// libjpeg calls this as its progress monitor while it works, so a file with too many scans is
// stopped in the middle of jpeg_start_decompress. The longjmp lands at the setjmp in
// DecodeSegment, which turns the message into an ImageError.
void LimitScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
        auto* error = reinterpret_cast<detail::ErrorManager*>(info->err);
        std::snprintf(error->message, sizeof error->message, "Progressive JPEG image has more than %d scans",
                      kMaxScans);
        std::longjmp(error->jump, 1);
    }
}

// Everything libjpeg touches lives here, on the heap, so that nothing the decoder changes after
// setjmp is a local of the frame that longjmp returns to.
struct Decompressor {
    jpeg_decompress_struct info{};
    detail::ErrorManager error{};
    jpeg_progress_mgr progress{};
    // Set once jpeg_create_decompress has returned; before that there is no libjpeg state for the
    // destructor to release.
    bool created = false;

    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its failures through info.err.
    Decompressor() {
        info.err = detail::InstallErrorManager(error);
        progress.progress_monitor = LimitScans;
    }
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&info);
    }
    // info.err points at this object's own error member, and the destructor releases libjpeg's
    // memory, so a copy would point into the original and release the same memory twice.
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Where the rows of one decode go: `skip` rows are thrown away first, the next `keep` become
// rows `first`... of the output.
struct RowTarget {
    std::uint8_t* out;
    std::size_t rowBytes;
    // Height of the whole output, not of this segment; a flipped row is counted back from it.
    int outRows;
    bool flip;
    int skip;
    int keep;
    int first;
};

J_COLOR_SPACE ColorSpace(int channels) {
    switch (channels) {
        case 1: return JCS_GRAYSCALE;
        case 3: return JCS_RGB;
        default: return JCS_EXT_RGBA;  // libjpeg-turbo fills alpha with 255
    }
}

// Decodes one complete JPEG stream, either the whole file or one made by BandFile, and places its
// kept rows in the output. Row numbers inside the loop count from the top of this stream;
// target.first shifts them to the whole picture.
void DecodeSegment(std::span<const std::uint8_t> data, int channels, int scale, const RowTarget& target,
                   const JpegBandDecoder::RowsWritten& written) {
    auto decoder = std::make_unique<Decompressor>();
    // One row that all discarded rows overwrite in turn; libjpeg needs somewhere to put them.
    std::vector<std::uint8_t> scratch(target.rowBytes);
    std::array<JSAMPROW, 16> rows{};
    // Errors inside libjpeg come back here by longjmp, which runs no destructors. The objects that
    // own memory are therefore created above this line, and the throw then releases them in the
    // normal way.
    if (setjmp(decoder->error.jump)) {
        throw ImageError(std::string(decoder->error.warning ? "Damaged JPEG data: " : "JPEG could not be decoded: ") +
                         decoder->error.message);
    }
    jpeg_decompress_struct& info = decoder->info;
    jpeg_create_decompress(&info);
    decoder->created = true;
    // Set after jpeg_create_decompress, because that call clears the struct except for err and
    // client_data.
    info.progress = &decoder->progress;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        throw ImageError("CMYK JPEG images are not supported");
    }
    // Output settings belong between jpeg_read_header, which fills in defaults, and
    // jpeg_start_decompress, which fixes the output size from them.
    info.out_color_space = ColorSpace(channels);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scale);
    jpeg_start_decompress(&info);
    // Checked before a row is written, since libjpeg writes output_width pixels per row whatever
    // the buffer holds. The height may exceed skip + keep: a band also carries rows below its kept
    // ones.
    if (std::size_t(info.output_width) * std::size_t(channels) != target.rowBytes ||
        int(info.output_height) < target.skip + target.keep) {
        throw ImageError("JPEG band of " + std::to_string(info.output_width) + " x " +
                         std::to_string(info.output_height) + " pixels does not fit its place in the picture");
    }
    const int end = target.skip + target.keep;
    int announced = 0;
    while (int(info.output_scanline) < end) {
        const int at = int(info.output_scanline);
        // Limited by the stream's height rather than by `end`, so one call may also deliver rows
        // past the kept ones; those go to scratch.
        const int count = std::min<int>(int(rows.size()), int(info.output_height) - at);
        for (int i = 0; i < count; ++i) {
            const int local = at + i;
            if (local < target.skip || local >= end) {
                rows[std::size_t(i)] = scratch.data();
                continue;
            }
            // With skip 8 and first 408, local row 10 is picture row 410; flipped in an output of
            // 540 rows it is stored as row 129.
            const int row = target.first + local - target.skip;
            rows[std::size_t(i)] =
                target.out + std::size_t(target.flip ? target.outRows - 1 - row : row) * target.rowBytes;
        }
        const int got = int(jpeg_read_scanlines(&info, rows.data(), JDIMENSION(count)));
        // Without progress output_scanline would stay where it is and the loop would not end.
        if (got <= 0) throw ImageError("Damaged JPEG data: the decoder stopped before the last row");
        // Told in runs of at least kAnnounceRows (the decoder gives one or two rows a call), so
        // that a listener with a lock is not asked thousands of times.
        const int done = std::min(at + got, end);
        // `announced` counts rows of the stream, skipped ones included, and `lo` cuts those off.
        // With skip 16 and first 32, reaching row 16 reports nothing, and reaching row 32 reports
        // rows 32 to 47 of the picture. The listener runs outside libjpeg's calls, so an exception
        // from it unwinds normally.
        if (written && (done - announced >= kAnnounceRows || (done == end && done > announced))) {
            const int lo = std::max(announced, target.skip);
            if (done > lo) written(target.first + lo - target.skip, done - lo);
            announced = done;
        }
    }
    // Rows below the kept ones were decoded only as the neighbours of the last kept row.
    if (info.output_scanline == info.output_height) jpeg_finish_decompress(&info);
}

// The bytes 0x04 0x38 give 1080. The caller makes sure that at + 1 is inside the data.
std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

bool IsUnsplittableFrame(std::uint8_t marker) {
    // Progressive, lossless and arithmetic-coded frames; 0xC4 (DHT), 0xC8 (JPG) and 0xCC (DAC) are
    // not frames.
    return marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

// Width and height are set first, so each early return below leaves an object that can still
// decode, with splittable_ false. The first loop reads the header segments up to the start of the
// scan, the second collects the restart markers in the scan's data.
JpegBandDecoder::JpegBandDecoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    const ImageInfo info = detail::ReadJpegInfo(bytes);  // throws for what no decoder reads
    width_ = info.width;
    height_ = info.height;

    // Anything unexpected below only means the file is decoded in one piece, where libjpeg gives
    // its own verdict.
    const std::size_t size = bytes.size();
    // Skips the two-byte start-of-image marker, which ReadJpegInfo has already required.
    std::size_t p = 2;
    bool frame = false;
    int components = 0, hmax = 1, vmax = 1;
    for (;;) {
        if (p + 4 > size || bytes[p] != 0xFF) return;
        const std::uint8_t marker = bytes[p + 1];
        if (marker == 0xFF) {
            ++p;  // fill byte
            continue;
        }
        // The length counts its own two bytes but not the marker's. A restart interval segment at
        // p has length 4: its value is at p + 4 and the next marker at p + 6.
        const std::size_t length = ReadBigEndian16(bytes, p + 2);
        const std::size_t segment = p + 4, segmentEnd = p + 2 + length;
        if (length < 2 || segmentEnd > size) return;
        if (marker == 0xC0 || marker == 0xC1) {
            // A length of 8 covers the fixed fields up to the component count at segment + 5; each
            // component adds three bytes, so three components need exactly 17. This keeps the
            // sampling loop inside the segment.
            if (length < 8 || bytes[segment] != 8) return;
            components = bytes[segment + 5];
            if (components < 1 || length != std::size_t(8 + 3 * components)) return;
            if (ReadBigEndian16(bytes, segment + 1) != height_ || ReadBigEndian16(bytes, segment + 3) != width_) return;
            // BandFile writes each band's own height here.
            heightOffset_ = segment + 1;
            for (int c = 0; c < components; ++c) {
                // Horizontal factor in the high four bits, vertical in the low four: 0x22 is 2 by
                // 2.
                const std::uint8_t sampling = bytes[segment + 7 + std::size_t(3 * c)];
                hmax = std::max(hmax, sampling >> 4);
                vmax = std::max(vmax, sampling & 15);
            }
            frame = true;
        } else if (IsUnsplittableFrame(marker)) {
            return;
        } else if (marker == 0xDD) {
            if (length != 4) return;
            restartInterval_ = ReadBigEndian16(bytes, segment);
        } else if (marker == 0xDA) {
            // One scan holding every component; a file of several scans is decoded in one piece.
            if (!frame || bytes[segment] != components) return;
            scanStart_ = segmentEnd;
            break;
        }
        p = segmentEnd;
    }
    // An interval of 0 means the file has no restart markers to cut at.
    if (restartInterval_ == 0 || vmax > 4 || hmax > 4) return;

    // The restart markers, each RSTn in turn, up to the marker that ends the scan.
    std::size_t q = scanStart_;
    // In entropy data a 0xFF byte is followed by 0x00 when it is data, so jumping from one 0xFF to
    // the next finds each marker.
    for (;;) {
        const void* found = q < size ? std::memchr(bytes.data() + q, 0xFF, size - q) : nullptr;
        if (!found) return;  // cut short: decoded in one piece, which reports it
        q = std::size_t(static_cast<const std::uint8_t*>(found) - bytes.data());
        if (q + 1 >= size) return;
        const std::uint8_t next = bytes[q + 1];
        if (next == 0x00) {
            q += 2;  // a stuffed 0xFF of the data
        } else if (next == 0xFF) {
            q += 1;
        } else if (next >= 0xD0 && next <= 0xD7) {
            // The numbers run 0 to 7 and start again, so the ninth marker must be RST0. A gap
            // means lost data, and later offsets would belong to the wrong rows.
            if (next - 0xD0 != int(restartMarkers_.size() % 8)) return;
            restartMarkers_.push_back(q);
            q += 2;
        } else {
            if (next != 0xD9) return;  // another scan, or a marker that redefines the rows
            scanEnd_ = q;
            break;
        }
    }
    // A scan of a single component has MCUs of one 8 x 8 block whatever its sampling factors say.
    // With factors of 2 by 2, a 1920 x 1080 picture has MCUs of 16 x 16, 120 per row in 68 rows.
    const int blockWidth = components == 1 ? 8 : 8 * hmax;
    blockHeight_ = components == 1 ? 8 : 8 * vmax;
    mcusPerRow_ = (width_ + blockWidth - 1) / blockWidth;
    blockRows_ = (height_ + blockHeight_ - 1) / blockHeight_;
    const std::uint64_t mcus = std::uint64_t(mcusPerRow_) * std::uint64_t(blockRows_);
    const std::uint64_t intervals = (mcus + std::uint64_t(restartInterval_) - 1) / std::uint64_t(restartInterval_);
    // No marker follows the last interval, so 68 intervals need 67 markers. RowStart relies on
    // this count when it indexes restartMarkers_.
    if (restartMarkers_.size() + 1 != intervals) return;
    splittable_ = blockRows_ >= 2;
}

int JpegBandDecoder::ScaledWidth(int scale) const { return (width_ + scale - 1) / scale; }
int JpegBandDecoder::ScaledHeight(int scale) const { return (height_ + scale - 1) / scale; }

// `row` must be one at which an interval begins. Interval k starts just after marker k - 1, hence
// the + 2; with 120 MCUs per row and an interval of 240, row 4 starts interval 2, behind
// restartMarkers_[1].
std::size_t JpegBandDecoder::RowStart(int row) const {
    const std::size_t interval = std::size_t(row) * std::size_t(mcusPerRow_) / std::size_t(restartInterval_);
    return interval == 0 ? scanStart_ : restartMarkers_[interval - 1] + 2;
}

// Cuts the rows of blocks into at most `count` bands of similar height, moving each cut down to
// the next row that begins an interval. With 68 rows, an interval per row and a count of 4, the
// cuts are 17, 34 and 51, and the second band decodes rows 16 to 34 to keep 17 to 33.
std::vector<JpegBandDecoder::Band> JpegBandDecoder::Bands(unsigned count) const {
    // Rows of blocks at which a restart interval begins: where a band can start.
    std::vector<int> starts;
    for (int row = 0; row < blockRows_; ++row) {
        if (std::uint64_t(row) * std::uint64_t(mcusPerRow_) % std::uint64_t(restartInterval_) == 0) {
            starts.push_back(row);
        }
    }
    std::vector<int> edges{0};
    for (unsigned i = 1; i < count; ++i) {
        const int target = int(std::uint64_t(blockRows_) * i / count);
        // Asking for a row past the last edge keeps bands from being empty. With 3 rows and a
        // count of 8 the edges become 0, 1, 2, then no start is left and the loop ends with three
        // bands.
        auto it = std::lower_bound(starts.begin(), starts.end(), std::max(target, edges.back() + 1));
        if (it == starts.end()) break;
        edges.push_back(*it);
    }
    edges.push_back(blockRows_);
    std::vector<Band> bands;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        Band band{edges[i], edges[i + 1], edges[i], edges[i + 1]};
        if (band.firstRow > 0) {
            // An earlier start exists, because row 0 is in `starts` and firstRow is greater.
            band.decodeFirst = *std::prev(std::lower_bound(starts.begin(), starts.end(), band.firstRow));
        }
        if (band.endRow < blockRows_) {
            auto after = std::upper_bound(starts.begin(), starts.end(), band.endRow);
            band.decodeEnd = after == starts.end() ? blockRows_ : *after;
        }
        bands.push_back(band);
    }
    return bands;
}

// Builds a JPEG from the header up to the scan, with the height replaced, the band's entropy data
// and an end marker. This works because the decoder's DC prediction starts afresh at a restart, so
// an interval needs nothing from those before it.
std::vector<std::uint8_t> JpegBandDecoder::BandFile(const Band& band) const {
    const std::size_t begin = RowStart(band.decodeFirst);
    // RowStart points behind a restart marker; stepping back 2 leaves that marker out, as the
    // end-of-image marker takes its place.
    const std::size_t end = band.decodeEnd == blockRows_ ? scanEnd_ : RowStart(band.decodeEnd) - 2;
    std::vector<std::uint8_t> file;
    file.reserve(scanStart_ + (end - begin) + 2);
    file.insert(file.end(), bytes_.begin(), bytes_.begin() + std::ptrdiff_t(scanStart_));
    // The last band may end in a partial row of blocks. For 1080 rows, blocks 16 high and a band
    // decoding 50 to 68, this is 1080 - 800 = 280, stored as the bytes 1 and 24.
    const int rows = std::min(height_, band.decodeEnd * blockHeight_) - band.decodeFirst * blockHeight_;
    file[heightOffset_] = std::uint8_t(rows >> 8);
    file[heightOffset_ + 1] = std::uint8_t(rows & 0xFF);
    const std::size_t data = file.size();
    file.insert(file.end(), bytes_.begin() + std::ptrdiff_t(begin), bytes_.begin() + std::ptrdiff_t(end));
    // The band's own restart markers count from RST0 again.
    const std::size_t firstInterval =
        std::size_t(band.decodeFirst) * std::size_t(mcusPerRow_) / std::size_t(restartInterval_);
    // Marker k closes interval k, so the first marker inside the band has index firstInterval. If
    // that is 50, the marker was RST2 in the file and becomes RST0 here; libjpeg would take the
    // old number for damage.
    for (std::size_t k = firstInterval; k < restartMarkers_.size() && restartMarkers_[k] < end; ++k) {
        file[data + (restartMarkers_[k] - begin) + 1] = std::uint8_t(0xD0 + (k - firstInterval) % 8);
    }
    file.push_back(0xFF);
    file.push_back(0xD9);
    return file;
}

void JpegBandDecoder::Decode(int channels, int scale, std::span<std::uint8_t> out, bool flipVertically,
                             const RowsWritten& rowsWritten) const {
    if (channels != 1 && channels != 3 && channels != 4) {
        throw std::invalid_argument("JpegBandDecoder: channels must be 1, 3 or 4, not " + std::to_string(channels));
    }
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) {
        throw std::invalid_argument("JpegBandDecoder: the scale is 1, 2, 4 or 8, not " + std::to_string(scale));
    }
    const int width = ScaledWidth(scale), height = ScaledHeight(scale);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    if (out.size() < rowBytes * std::size_t(height)) {
        throw std::invalid_argument("Decode buffer of " + std::to_string(out.size()) + " bytes is too small for " +
                                    std::to_string(rowBytes * std::size_t(height)));
    }
    const unsigned threads = WorkerPool::ThreadCount();
    const auto bands = splittable_ && threads > 1 ? Bands(threads) : std::vector<Band>{};
    // An empty list, for an unsplittable file or a single thread, also takes this path: the
    // original bytes are decoded on the calling thread with nothing skipped.
    if (bands.size() <= 1) {
        DecodeSegment(bytes_, channels, scale, {out.data(), rowBytes, height, flipVertically, 0, height, 0},
                      rowsWritten);
        return;
    }
    // Exact for each allowed scale, since blockHeight_ is a multiple of 8.
    const int rowsPerBlock = blockHeight_ / scale;
    ParallelFor(bands.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const Band& band = bands[i];
            const std::vector<std::uint8_t> file = BandFile(band);
            const int first = band.firstRow * rowsPerBlock;
            // The picture's height cuts the last band short. For 1080 rows at scale 2, a band of
            // block rows 51 to 68 starts at row 408 and keeps min(540, 544) - 408 = 132 rows,
            // after skipping 8.
            const int keep = std::min(height, band.endRow * rowsPerBlock) - first;
            DecodeSegment(file, channels, scale,
                          {out.data(), rowBytes, height, flipVertically,
                           (band.firstRow - band.decodeFirst) * rowsPerBlock, keep, first},
                          rowsWritten);
        }
    }, 1);
}

}  // namespace engine
