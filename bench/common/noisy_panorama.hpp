#pragma once
// The picture the decode benchmarks share: sky-like RGB gradients with per-pixel noise, so that a
// JPEG of it is not trivially compressible (6144 x 3072 at quality 90 is about 6.6 MB).

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/io/image_codec.hpp"

namespace vellacor::bench {

inline std::vector<std::uint8_t> NoisyPanoramaRgb(int width, int height) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-20, 20);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int base[3] = {40 + 180 * y / height, 90 + 120 * x / width, 220 - 150 * y / height};
            for (int c = 0; c < 3; ++c) {
                pixels[i++] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
            }
        }
    }
    return pixels;
}

// That picture at 6144 x 3072 as a quality-90 JPEG, made once per process.
inline constexpr int kNoisyPanoramaWidth = 6144;
inline constexpr int kNoisyPanoramaHeight = 3072;
inline const std::vector<std::uint8_t>& NoisyPanoramaJpeg() {
    static const std::vector<std::uint8_t> jpeg = [] {
        auto pixels = NoisyPanoramaRgb(kNoisyPanoramaWidth, kNoisyPanoramaHeight);
        return engine::EncodeJpeg(pixels.data(), kNoisyPanoramaWidth, kNoisyPanoramaHeight, 3, 90);
    }();
    return jpeg;
}

}  // namespace vellacor::bench
