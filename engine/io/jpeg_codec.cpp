/*
 * Reads, decodes and encodes JPEG images in memory, mostly through TurboJPEG. Reading the info and
 * decoding both go through ReadHeader, which applies the size limit and refuses CMYK before pixels
 * are touched. Encoding takes one of two paths: TurboJPEG for a plain file, or the libjpeg API
 * when restart markers are wanted. Each call makes its own codec state and releases it on return
 * or throw, so calls share nothing here.
 */
#include "engine/io/detail/jpeg_codec.hpp"

#include <turbojpeg.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/io/detail/image_limits.hpp"
#include "engine/io/detail/libjpeg_error.hpp"
#include "engine/io/io_error.hpp"

namespace engine::detail {
namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

// When no handle could be made, its error text is asked for with a null handle.
Handle NewDecompressor() {
    Handle handle(tjInitDecompress());
    if (!handle) throw ImageError(std::string("JPEG decoder unavailable: ") + tjGetErrorStr2(nullptr));
    return handle;
}

// The text is read from the handle and copied into the exception, so the handle must still exist
// when this is called.
[[noreturn]] void Fail(const char* what, const Handle& handle) {
    throw ImageError(std::string(what) + ": " + tjGetErrorStr2(handle.get()));
}

struct Header {
    int width = 0;
    int height = 0;
    int colorspace = 0;
};

// Both callers use the returned size as it is, so the limit is checked here, before a buffer is
// filled from it.
Header ReadHeader(const Handle& handle, std::span<const std::uint8_t> bytes) {
    Header header;
    int subsampling = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                            &header.width, &header.height, &subsampling, &header.colorspace) != 0) {
        Fail("Not a readable JPEG", handle);
    }
    CheckImageSize(static_cast<std::uint64_t>(header.width),
                   static_cast<std::uint64_t>(header.height), "JPEG");
    // libjpeg-turbo cannot turn CMYK into RGB; say so plainly rather than with its generic text.
    if (header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK) {
        throw ImageError("CMYK JPEG images are not supported");
    }
    return header;
}

// Values other than 1 and 3 are taken as RGBA; the channel count is not checked here.
int PixelFormat(int channels) {
    switch (channels) {
        case 1: return TJPF_GRAY;
        case 3: return TJPF_RGB;
        default: return TJPF_RGBA;  // the decoder fills alpha with 255
    }
}

}  // namespace

// Reports 3 channels for grey files too, as the colour space is not looked at beyond the CMYK
// test.
ImageInfo ReadJpegInfo(std::span<const std::uint8_t> bytes) {
    Handle handle = NewDecompressor();
    Header header = ReadHeader(handle, bytes);
    return {header.width, header.height, 3, ImageFileType::Jpeg};
}

// `out` must hold width * height * channels bytes by the file's own header: the decoder is given
// just the pointer, and the pitch of 0 means rows without padding.
void DecodeJpegInto(std::span<const std::uint8_t> bytes, int channels, std::span<std::uint8_t> out,
                    bool flipVertically) {
    Handle handle = NewDecompressor();
    Header header = ReadHeader(handle, bytes);
    // Warnings stop the decoder: they mean damaged data (most often a file cut short), and a
    // picture with a grey band must not pass for a good one. LIMITSCANS refuses progressive
    // files built to make the decoder loop over thousands of scans.
    int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | (flipVertically ? TJFLAG_BOTTOMUP : 0);
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                      out.data(), header.width, 0, header.height, PixelFormat(channels), flags) != 0) {
        // With TJFLAG_STOPONWARNING a warning also makes the call fail, and the error code is what
        // tells damaged data from a file that cannot be decoded at all.
        Fail(tjGetErrorCode(handle.get()) == TJERR_WARNING ? "Damaged JPEG data"
                                                           : "JPEG could not be decoded",
             handle);
    }
}

namespace {

// The same settings as TurboJPEG's (4:2:0 or grey, accurate DCT), through the libjpeg API, which
// can write restart markers.
std::vector<std::uint8_t> EncodeWithRestartMarkers(const std::uint8_t* pixels, int width, int height,
                                                   int channels, int quality, int restartRows) {
    // Kept on the heap for the same reason as any state used across setjmp: values changed after
    // it, such as `created`, must still be right when longjmp returns.
    struct Compressor {
        jpeg_compress_struct info{};
        ErrorManager error{};
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        bool created = false;
        ~Compressor() {
            if (created) jpeg_destroy_compress(&info);
            std::free(buffer);
        }
    };
    auto compressor = std::make_unique<Compressor>();
    // The jump target is filled in before the error manager is installed, so there is no moment at
    // which libjpeg could jump to an unset one.
    if (setjmp(compressor->error.jump)) {
        throw ImageError(std::string("JPEG could not be encoded: ") + compressor->error.message);
    }
    jpeg_compress_struct& info = compressor->info;
    info.err = InstallErrorManager(compressor->error);
    jpeg_create_compress(&info);
    compressor->created = true;
    // Starting from a null buffer, libjpeg allocates the memory and enlarges it as needed. The
    // final pointer and size are stored by jpeg_finish_compress, so they are read after that call.
    jpeg_mem_dest(&info, &compressor->buffer, &compressor->size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = channels;
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_EXT_RGBA;
    // Needs the component count and input colour space set above, and resets quality, DCT method
    // and restart settings, so those must follow it. For colour input it also chooses 4:2:0.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    // Counted in rows of MCUs, so markers fall at row starts, where JpegBandDecoder can cut. A
    // colour picture 4096 pixels wide has 256 MCUs per row; a value of 1 gives an interval of 256.
    info.restart_in_rows = restartRows;
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    while (info.next_scanline < info.image_height) {
        // libjpeg's signature takes a non-const row although the compressor just reads it.
        auto* row = const_cast<JSAMPROW>(pixels + rowBytes * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return std::vector<std::uint8_t>(compressor->buffer, compressor->buffer + compressor->size);
}

}  // namespace

// A restartRows of 0 or less means no restart markers.
std::vector<std::uint8_t> EncodeJpegImage(const std::uint8_t* pixels, int width, int height,
                                          int channels, int quality, int restartRows) {
    if (restartRows > 0) return EncodeWithRestartMarkers(pixels, width, height, channels, quality, restartRows);
    Handle handle(tjInitCompress());
    if (!handle) throw ImageError(std::string("JPEG encoder unavailable: ") + tjGetErrorStr2(nullptr));
    int subsampling = channels == 1 ? TJSAMP_GRAY : TJSAMP_420;
    // The largest size the compressed picture can take, so that TJFLAG_NOREALLOC can forbid
    // TurboJPEG to replace the vector's memory with its own.
    unsigned long capacity = tjBufSize(width, height, subsampling);
    if (capacity == static_cast<unsigned long>(-1)) Fail("JPEG could not be encoded", handle);
    std::vector<std::uint8_t> jpeg(capacity);
    unsigned char* target = jpeg.data();
    // Goes in as the room available and comes back as the bytes written, to which the vector is
    // then cut.
    unsigned long size = capacity;
    if (tjCompress2(handle.get(), pixels, width, 0, height, PixelFormat(channels), &target, &size,
                    subsampling, quality, TJFLAG_NOREALLOC) != 0) {
        Fail("JPEG could not be encoded", handle);
    }
    jpeg.resize(size);
    return jpeg;
}

}  // namespace engine::detail
