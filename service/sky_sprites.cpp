/*
 * Adds soft round lights to a panorama one row at a time. Bin() first lists the sprites that may
 * touch each row, and DrawRow() then walks the list of one row and adds light by distance on the
 * sphere. Both widen small sprites through EffectiveSigma, so the rows chosen match the reach
 * drawn. The lists hold positions in the sprite vector, so a sprite added after Bin() is not drawn
 * until the rows are binned again.
 */
#include "service/sky_sprites.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace service {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A sprite smaller than a pixel is widened to about a pixel, and dimmed a little less than its
// lost peak: thumbnails keep their stars without them turning to sparks.
float EffectiveSigma(float sigma, float pixelAngle) { return std::max(sigma, 0.6f * pixelAngle); }

}  // namespace

SkySprites::Rows SkySprites::Bin(int width) const {
    Rows rows;
    rows.width = width;
    const int height = width / 2;
    const float pixelAngle = 2 * kPi / static_cast<float>(width);
    std::vector<std::vector<std::uint32_t>> perRow(static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < sprites_.size(); ++i) {
        const auto& s = sprites_[i];
        const float sigma = EffectiveSigma(s.sigma, pixelAngle);
        const float elevation = std::asin(std::clamp(s.y, -1.0f, 1.0f));
        // The zenith gives -0.5 and the horizon height / 2 - 0.5, because pixel centres lie half a
        // row in.
        const float centre = (0.5f - elevation / kPi) * static_cast<float>(height) - 0.5f;
        // Three sigmas, converted from radians to rows, plus one row for rounding.
        const float reach = 3 * sigma / (kPi / static_cast<float>(height)) + 1;
        const int first = std::max(0, static_cast<int>(std::floor(centre - reach)));
        const int last = std::min(height - 1, static_cast<int>(std::ceil(centre + reach)));
        for (int y = first; y <= last; ++y) perRow[static_cast<std::size_t>(y)].push_back(static_cast<std::uint32_t>(i));
    }
    // Rows with 2, 0 and 3 sprites give starts 0, 2, 2, 5; the extra last entry closes the final
    // row.
    rows.start.reserve(static_cast<std::size_t>(height) + 1);
    rows.start.push_back(0);
    for (const auto& list : perRow) {
        rows.index.insert(rows.index.end(), list.begin(), list.end());
        rows.start.push_back(static_cast<std::uint32_t>(rows.index.size()));
    }
    return rows;
}

void SkySprites::DrawRow(const Rows& rows, int y, const float* sinA, const float* cosA, Rgb* colours, const float* open) const {
    const int width = rows.width;
    const int height = width / 2;
    const float pixelAngle = 2 * kPi / static_cast<float>(width);
    const float elevation = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * kPi;
    const float ce = std::cos(elevation), se = std::sin(elevation);
    for (std::uint32_t k = rows.start[static_cast<std::size_t>(y)]; k < rows.start[static_cast<std::size_t>(y) + 1]; ++k) {
        const auto& s = sprites_[rows.index[k]];
        const float sigma = EffectiveSigma(s.sigma, pixelAngle);
        // A sprite widened to twice its sigma keeps about 0.44 of its peak; one left as it was
        // keeps all of it.
        const float gain = std::pow(s.sigma / sigma, 1.2f);
        const float reach = 3 * sigma;
        const float angle = std::atan2(s.x, s.z);
        const float centre = (angle + kPi) / (2 * kPi) * static_cast<float>(width) - 0.5f;
        // Columns crowd together towards the poles, so the span grows by 1 / cos(elevation); at
        // the pole itself the whole row is taken instead of dividing by almost zero.
        const float span = ce * pixelAngle > 1e-6f ? reach / (ce * pixelAngle) + 1 : static_cast<float>(width);
        int first = static_cast<int>(std::floor(centre - span)), last = static_cast<int>(std::ceil(centre + span));
        // A longer span would wrap onto itself and light some columns twice.
        if (last - first >= width) {
            first = 0;
            last = width - 1;
        }
        const float inv = 1 / (2 * sigma * sigma), limit = reach * reach;
        for (int xi = first; xi <= last; ++xi) {
            // Wraps across the seam: with a width of 512, column -3 becomes 509.
            const int x = ((xi % width) + width) % width;
            const float dot = ce * sinA[x] * s.x + se * s.y + ce * cosA[x] * s.z;
            // The squared chord between two unit vectors, close to the squared angle for small
            // sprites and cheaper than an arc cosine.
            const float d2 = 2 * (1 - dot);
            if (d2 >= limit) continue;
            const float w = std::exp(-d2 * inv) * gain * (open != nullptr ? open[x] : 1.0f);
            colours[x] = {colours[x].r + s.colour.r * w, colours[x].g + s.colour.g * w, colours[x].b + s.colour.b * w};
        }
    }
}

}  // namespace service
