/*
 * Fills the cloud grid once, in parallel, by turning each cell back into a sky direction and
 * sampling the noise where that direction meets a flat cloud plane.
 */
#include "service/sky_cloud_map.hpp"

#include <algorithm>

#include "engine/async/worker_pool.hpp"
#include "service/painter_noise.hpp"

namespace service {

// A quarter of the width within limits: 4096 gives 1024, 256 gives 96 rather than 64.
int SkyCloudMap::SizeFor(int width) { return std::clamp(width / 4, 96, 2048); }

// The minimum of 4 keeps `size_ - 1` above zero and gives At() a neighbour to blend with.
SkyCloudMap::SkyCloudMap(std::uint32_t seed, int octaves, float sunX, float sunZ, int size)
    : size_(std::max(size, 4)),
      toGrid_(static_cast<float>(size_ - 1) / (2 * kExtent)),
      cells_(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), Sample{0, 0}) {
    const float step = 2 * kExtent / static_cast<float>(size_ - 1);
    const std::uint32_t noiseSeed = seed ^ 0xC10Du;
    engine::ParallelFor(
        static_cast<std::size_t>(size_),
        [&](std::size_t begin, std::size_t end) {
            // Each worker writes only the rows of its own range, so the cells need no lock.
            for (std::size_t j = begin; j < end; ++j) {
                float v = -kExtent + step * static_cast<float>(j);
                for (int i = 0; i < size_; ++i) {
                    float u = -kExtent + step * static_cast<float>(i);
                    float s = u * u + v * v;
                    if (s > kExtent * kExtent) continue;  // never read: beyond the filter's reach
                    // back from the projection to the direction; below the horizon the cloud
                    // plane is read as if just above it (those cells only feed the faded rim)
                    float k = 1.0f / (1.0f + s);
                    // On the horizon s is 1 and dy would be 0; the floor of 0.01 keeps the
                    // divisions below finite.
                    float dx = 2 * u * k, dz = 2 * v * k, dy = std::max((1 - s) * k, 0.01f);
                    float px = dx / dy, pz = dz / dy;
                    constexpr float scale = 0.9f;
                    float x = px * scale + 31.7f, y = pz * scale - 12.3f;
                    auto& cell = cells_[j * static_cast<std::size_t>(size_) + static_cast<std::size_t>(i)];
                    cell.cover = painter::Fbm2(x, y, octaves, noiseSeed);
                    // The seed is the same as for `cover`, so both values come from one noise
                    // field.
                    cell.toward = painter::Fbm2(x + sunX * 0.25f, y + sunZ * 0.25f, std::min(octaves, 2),
                                                noiseSeed);
                }
            }
        },
        8);
}

}  // namespace service
