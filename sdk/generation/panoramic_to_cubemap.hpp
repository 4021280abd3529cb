#pragma once
// Turns an equirectangular panorama (2:1, 360 by 180 degrees) into the cube texture of the sky:
// with the compute kernel "CSMain" on a device that runs compute shaders, otherwise on the CPU.
// Faces are +X, -X, +Y, -Y, +Z, -Z; texel (x, y) of a face, y = 0 its top row, shows the
// panorama in the direction GetDirectionForCubemapFace gives, sampled bilinearly at the
// ConvertDirectionToUV of that direction with horizontal wrap-around. In linear colour space the
// sampled red, green and blue are turned from gamma to linear (and the cube texture is marked
// linear, so it is not decoded a second time).
//
// The CPU path keeps the per-texel formulas but not their cost: the texels' panorama taps and
// weights for a face size and panorama size are worked out from them once and cached (48 MB for
// 2048 faces; the cache keeps the most recently used tables within a budget of bytes), rows run
// in parallel, and the sampling uses fixed-point weights fine enough to stay
// within 1/255 of exact float arithmetic (panorama_row_kernel.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/object.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/texture_2d.hpp"

namespace vellacor {

class PanoramicToCubemap {
public:
    // The kernel path when the device supports compute shaders and `computeShader` is set, the
    // CPU path otherwise. The caller owns the result; the panorama is left as it is.
    static engine::Ref<engine::Cubemap> Convert(const engine::Ref<engine::Texture2D>& panoramicTexture,
                                                const engine::Ref<engine::ComputeShader>& computeShader,
                                                int size);
    // The CPU path; the panorama must be readable and at most 65535 pixels a side.
    static engine::Ref<engine::Cubemap> Convert(const engine::Ref<engine::Texture2D>& panoramicTexture,
                                                int size);

    // The CPU path's cache of sampling tables: what it holds now, and the most it may hold (the
    // tables of 2048 faces with those of a preview size; tables larger than the budget are
    // freed when their conversion ends).
    static constexpr std::size_t kTableCacheBudget = 64u << 20;
    static std::size_t CachedTableBytes();
    static void SetTableCacheBudget(std::size_t bytes);

    // The CPU path on plain memory, for a panorama that is still being written (decoded) on
    // worker threads: told which panorama rows are written, it converts each block of face rows
    // whose taps all lie in written rows at once, on up to WorkerPool::ThreadCount - 1 worker
    // threads; Finish converts what is left and waits. The faces come out as Convert makes them,
    // byte for byte. No engine objects are touched, so any thread may drive it.
    class IncrementalConversion {
    public:
        // `panorama` holds height rows of width pixels, bottom row first as in a texture, of
        // `bytesPerPixel` 3 (RGB) or 4 (RGBA); `faces` receives the six RGBA faces one after the
        // other, size * size * 4 bytes each, top row first. Both must outlive the conversion.
        // `linear` turns the colours from gamma to linear as Convert does in linear colour space.
        IncrementalConversion(const std::uint8_t* panorama, int width, int height, int bytesPerPixel, int size,
                              bool linear, std::uint8_t* faces);
        // Waits for the work under way (blocks not begun are dropped), so the memory can go.
        ~IncrementalConversion();
        IncrementalConversion(const IncrementalConversion&) = delete;
        IncrementalConversion& operator=(const IncrementalConversion&) = delete;

        // Panorama rows [first, first + count), in texture order (row 0 the bottom), are written,
        // each row told once. Safe from several threads at once.
        void RowsWritten(int first, int count);
        // The whole panorama is written: converts the blocks not done yet (on this thread and the
        // workers), waits for every one and rethrows the first failure.
        void Finish();

    private:
        struct Impl;
        std::shared_ptr<Impl> impl_;
    };

    // Unit direction of texel (x, y) of `face` (0..5); the zero vector for another face number.
    static glm::vec3 GetDirectionForCubemapFace(int x, int y, int size, int face);
    // u = atan2(z, x) / (-2 pi) + 1.5 (between 1 and 2, used modulo 1), v = asin(y) / pi + 0.5.
    static glm::vec2 ConvertDirectionToUV(const glm::vec3& direction);
};

}  // namespace vellacor
