#pragma once
// The cloud layer's noise over the upper hemisphere, evaluated once per painting on a grid and
// read back bilinearly by every sky pixel and every reflection in the water. The grid is the
// stereographic projection of the hemisphere from the nadir (the zenith in the middle, the
// horizon on the unit circle), so it has no seam and no pole, and its cells are about as large
// as a panorama pixel near the horizon and half that overhead.

#include <cstdint>
#include <vector>

namespace service {

// Fractal noise of the clouds, and the same noise shifted towards the sun (for their lit side).
class SkyCloudMap {
public:
    struct Sample {
        float cover;   // fractal noise in [0, 1): cloud where it passes the cover threshold
        float toward;  // the first two octaves a little towards the sun
    };

    // `size` cells a side; `octaves` of noise; the sun's horizontal direction shifts `toward`.
    SkyCloudMap(std::uint32_t seed, int octaves, float sunX, float sunZ, int size);

    // The noise for a unit direction with dy >= 0.
    Sample At(float dx, float dy, float dz) const {
        float inv = 1.0f / (1.0f + dy);
        float gx = (dx * inv + kExtent) * toGrid_;
        float gy = (dz * inv + kExtent) * toGrid_;
        int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
        ix = ix < 0 ? 0 : (ix > size_ - 2 ? size_ - 2 : ix);
        iy = iy < 0 ? 0 : (iy > size_ - 2 ? size_ - 2 : iy);
        float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
        const Sample* row = &cells_[static_cast<std::size_t>(iy) * static_cast<std::size_t>(size_) +
                                    static_cast<std::size_t>(ix)];
        const Sample* next = row + size_;
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        float c0 = lerp(row[0].cover, row[1].cover, fx), c1 = lerp(next[0].cover, next[1].cover, fx);
        float t0 = lerp(row[0].toward, row[1].toward, fx), t1 = lerp(next[0].toward, next[1].toward, fx);
        return {lerp(c0, c1, fy), lerp(t0, t1, fy)};
    }

    // The grid size that matches a panorama `width` pixels wide.
    static int SizeFor(int width);

private:
    // Half the side of the grid in projected units: a little past the horizon for the filter.
    static constexpr float kExtent = 1.05f;
    int size_;
    float toGrid_;
    std::vector<Sample> cells_;
};

}  // namespace service
