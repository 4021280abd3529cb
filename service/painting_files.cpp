/*
 * Paints a prompt in colour and as distance with one painter, so both pictures show the same
 * scene, and saves them together with a cube strip resampled from the colour pixels. The files are
 * written one after another, so a failure at the strip leaves the first two on disk.
 */
#include "service/painting_files.hpp"

#include <stdexcept>

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "service/cube_faces.hpp"
#include "service/panorama_painter.hpp"
#include "service/style_catalogue.hpp"

namespace service {

std::string WritePaintingFiles(const std::string& prompt, int width, std::uint32_t seed,
                               const std::filesystem::path& out, int styleId) {
    const auto* found = styleId == 0 ? &StyleCatalogue::Default().DefaultStyle() : StyleCatalogue::Default().FindStyle(styleId);
    if (found == nullptr) throw std::invalid_argument("there is no style " + std::to_string(styleId));
    const auto& style = *found;
    PanoramaPainter painter(SceneRecipe::FromText(prompt, "", style.look), seed);
    const int height = width / 2;
    auto rgb = painter.PaintRgb8(width);
    auto depth = DepthTo8Bit(painter.PaintDepth16(width));

    auto stem = out.parent_path() / out.stem();
    auto panoramaPath = stem.string() + ".png";
    auto depthPath = stem.string() + "-depth.png";
    auto cubePath = stem.string() + "-cube.png";
    // Atomic: a full disk leaves the earlier file, or none, never a cut-off picture.
    engine::fs::WriteAllBytesAtomic(panoramaPath, engine::EncodePng(rgb.data(), width, height, 3));
    engine::fs::WriteAllBytesAtomic(depthPath, engine::EncodePng(depth.data(), width, height, 1));

    // A face covers a quarter turn, hence a quarter of the width: 2048 gives faces of 512 and a
    // strip of 3072 by 512.
    const int face = width / 4;
    auto faces = EquirectToCubeFaces(rgb.data(), width, height, face);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(face) * 6 * static_cast<std::size_t>(face) * 3);
    for (int f = 0; f < 6; ++f) {
        for (int y = 0; y < face; ++y) {
            // A strip row holds row y of all six faces in turn. With face 512, row 1 of face 2
            // starts at pixel 1 * 3072 + 2 * 512 = 4096, byte 12288.
            std::copy_n(&faces[static_cast<std::size_t>(f)][static_cast<std::size_t>(y * face * 3)],
                        face * 3,
                        &strip[(static_cast<std::size_t>(y) * static_cast<std::size_t>(face) * 6 +
                                static_cast<std::size_t>(f * face)) * 3]);
        }
    }
    engine::fs::WriteAllBytesAtomic(cubePath, engine::EncodePng(strip.data(), face * 6, face, 3));
    return panoramaPath + "\n" + depthPath + "\n" + cubePath + "\n";
}

}  // namespace service
