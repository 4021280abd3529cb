/*
 * Encodes the pictures behind the richer export types: linear float pixels become RGBE bytes in
 * memory or a half-float OpenEXR file, and 8-bit equirectangular pixels become a zip of cube-face
 * PNGs. OpenEXR support is chosen at compile time, and CanWriteOpenExr tells a caller beforehand
 * whether WriteOpenExr would throw for lack of it. The writers share no state with one another.
 */
#include "service/export_files.hpp"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/zip_archive.hpp"
#include "service/cube_faces.hpp"

#ifdef VELLACOR_HAVE_OPENEXR
#include <ImfRgbaFile.h>
#include <ImfArray.h>
#endif

namespace service {

std::vector<std::uint8_t> EncodeRadianceHdr(const float* rgb, int width, int height) {
    std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                         " +X " + std::to_string(width) + "\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    out.reserve(out.size() + pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        float r = std::max(rgb[i * 3], 0.0f), g = std::max(rgb[i * 3 + 1], 0.0f),
              b = std::max(rgb[i * 3 + 2], 0.0f);
        float m = std::max(r, std::max(g, b));
        // A black pixel would divide by zero below, so anything this dark is stored as four zero
        // bytes.
        if (m < 1e-32f) {
            out.insert(out.end(), {0, 0, 0, 0});
            continue;
        }
        int exponent = 0;
        // frexp splits m into a fraction in [0.5, 1) times 2^exponent, so scale is 2^(8 -
        // exponent) and the largest channel lands between 128 and 255. For (1, 0.5, 0.25) the
        // exponent is 1 and the scale 128, which gives the bytes 128, 64, 32 and a stored exponent
        // of 129.
        float scale = std::frexp(m, &exponent) * 256.0f / m;
        out.push_back(static_cast<std::uint8_t>(std::min(r * scale, 255.0f)));
        out.push_back(static_cast<std::uint8_t>(std::min(g * scale, 255.0f)));
        out.push_back(static_cast<std::uint8_t>(std::min(b * scale, 255.0f)));
        out.push_back(static_cast<std::uint8_t>(exponent + 128));
    }
    return out;
}

bool CanWriteOpenExr() {
#ifdef VELLACOR_HAVE_OPENEXR
    return true;
#else
    return false;
#endif
}

void WriteOpenExr(const std::filesystem::path& path, const float* rgb, int width, int height) {
#ifdef VELLACOR_HAVE_OPENEXR
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<Imf::Rgba> halfs(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        // The alpha of 1 is only a filler: WRITE_RGB below leaves it out of the file.
        halfs[i] = Imf::Rgba(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 1.0f);
    }
    // A name of its own for every write, hidden from the file server by its leading dot: two
    // exports of the same picture may be written at once and must not share a temporary file.
    static std::atomic<std::uint64_t> writes{0};
    // For sky.exr the first write of the process uses .sky.exr.0.partial.
    std::string name = path.filename().string();
    name.insert(name.begin(), '.');
    name.append(".").append(std::to_string(writes.fetch_add(1))).append(".partial");
    auto temporary = path;
    temporary.replace_filename(name);
    // The file object is destroyed at the end of this block, which closes the file before it is
    // renamed or, after an exception, deleted.
    try {
        Imf::RgbaOutputFile file(temporary.string().c_str(), width, height, Imf::WRITE_RGB);
        file.setFrameBuffer(halfs.data(), 1, static_cast<std::size_t>(width));
        file.writePixels(height);
    } catch (...) {
        engine::fs::Delete(temporary);
        throw;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        // A failed removal is dropped so that the exception below still reports the rename error.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::filesystem::filesystem_error("cannot move the OpenEXR file into place", temporary, path, renamed);
    }
#else
    (void)path;
    (void)rgb;
    (void)width;
    (void)height;
    throw std::runtime_error("OpenEXR is not available in this build");
#endif
}

void WriteCubeMapZip(const std::filesystem::path& path, const std::uint8_t* rgb, int width,
                     int height, int faceSize) {
    auto faces = EquirectToCubeFaces(rgb, width, height, faceSize);
    engine::ZipWriter zip(path);
    // The index ties each face to its name, so the order of EquirectToCubeFaces and of
    // kCubeFaceNames must agree.
    for (std::size_t i = 0; i < faces.size(); ++i) {
        auto png = engine::EncodePng(faces[i].data(), faceSize, faceSize, 3);
        // PNG data is compressed already
        zip.Add(std::string(kCubeFaceNames[i]) + ".png", png, false);
    }
    zip.Close();
}

}  // namespace service
