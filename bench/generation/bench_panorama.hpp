#pragma once
// The panorama the conversion benchmarks share: 6144 x 3072 RGBA, a sky gradient, a horizon and
// some texture, so that neither side profits from flat colour.

#include <cstdint>
#include <vector>

namespace vellacor::bench {

inline constexpr int kPanoramaWidth = 6144;
inline constexpr int kPanoramaHeight = 3072;
inline constexpr int kFaceSize = 2048;

inline std::vector<std::uint8_t> MakeBenchPanorama() {
    std::vector<std::uint8_t> pixels(std::size_t(kPanoramaWidth) * kPanoramaHeight * 4);
    std::uint32_t state = 99;
    for (int y = 0; y < kPanoramaHeight; ++y) {
        for (int x = 0; x < kPanoramaWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            std::uint8_t* p = &pixels[(std::size_t(y) * kPanoramaWidth + x) * 4];
            bool sky = y > kPanoramaHeight / 2;
            p[0] = std::uint8_t(sky ? 60 + y * 120 / kPanoramaHeight : 40 + (state >> 28));
            p[1] = std::uint8_t(sky ? 90 + y * 100 / kPanoramaHeight : 70 + (state >> 27));
            p[2] = std::uint8_t(sky ? 200 : 30 + ((x / 64) % 2) * 40);
            p[3] = 255;
        }
    }
    return pixels;
}

// The same pixels as RGB24.
inline std::vector<std::uint8_t> WithoutAlpha(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    for (std::size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    return rgb;
}

}  // namespace vellacor::bench
