// Paints a panorama with the reference service's painter, converts it on the CPU and writes the
// six faces (face_0_px.png ... face_5_nz.png) and a cross of them (cross.png: -X +Z +X -Z in the
// middle row, +Y above and -Y below +Z) so that seams, flipped faces and a tilted horizon show.
//
//   cube_faces_picture [output folder] [prompt] [face size]

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/io/image_codec.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "service/panorama_painter.hpp"

namespace {
void WritePng(const std::filesystem::path& path, const std::uint8_t* rgba, int width, int height) {
    auto png = engine::EncodePng(rgba, width, height, 4);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::printf("%s\n", path.c_str());
}
}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder = argc > 1 ? argv[1] : "cube_faces";
    std::string prompt = argc > 2 ? argv[2] : "sunset over the ocean with mountains";
    int size = argc > 3 ? std::stoi(argv[3]) : 512;
    std::filesystem::create_directories(folder);

    const int width = 2048, height = 1024;
    service::PanoramaPainter painter(service::SceneRecipe::FromText(prompt, "", {}), 7);
    std::vector<std::uint8_t> rgb = painter.PaintRgb8(width);  // top row first
    std::vector<std::uint8_t> bottomFirst(rgb.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(&bottomFirst[std::size_t(y) * width * 3], &rgb[std::size_t(height - 1 - y) * width * 3],
                    std::size_t(width) * 3);
    }
    auto panorama = engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGB24, std::move(bottomFirst));
    auto cube = vellacor::PanoramicToCubemap::Convert(panorama, size);

    const char* names[] = {"px", "nx", "py", "ny", "pz", "nz"};
    for (int f = 0; f < 6; ++f) {
        WritePng(folder / ("face_" + std::to_string(f) + "_" + names[f] + ".png"), cube->FacePixels(f).data(), size, size);
    }
    // Cross: column, row of each face.
    const int place[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    std::vector<std::uint8_t> cross(std::size_t(4 * size) * std::size_t(3 * size) * 4, 0);
    for (int f = 0; f < 6; ++f) {
        auto face = cube->FacePixels(f);
        for (int y = 0; y < size; ++y) {
            std::size_t row = std::size_t(place[f][1] * size + y) * std::size_t(4 * size) + std::size_t(place[f][0] * size);
            std::memcpy(&cross[row * 4], &face[std::size_t(y) * std::size_t(size) * 4], std::size_t(size) * 4);
        }
    }
    WritePng(folder / "cross.png", cross.data(), 4 * size, 3 * size);
    return 0;
}
