#pragma once
// Small round lights drawn on the sphere rather than on the picture: stars and falling
// snowflakes. Each sprite is a Gaussian of an angular size around its direction; for a panorama
// of a given width the sprites are sorted into the rows they touch, and each row adds the pixels
// within reach of its sprites by their true angular distance. So a star near the zenith covers
// many pixels of the stretched top rows but is round on the sky, and a sprite never ends at the
// edge of a grid cell.

#include <cstdint>
#include <vector>

#include "service/scene_recipe.hpp"

namespace service {

class SkySprites {
public:
    struct Sprite {
        float x, y, z;  // unit direction
        float sigma;    // angular radius (radians) of the Gaussian
        Rgb colour;     // linear light at its centre
    };
    // The sprites touching each row of a panorama `width` pixels wide.
    struct Rows {
        int width = 0;
        std::vector<std::uint32_t> start;  // per row, into `index`; one more than the rows
        std::vector<std::uint32_t> index;
    };

    void Add(const Sprite& sprite) { sprites_.push_back(sprite); }
    bool Empty() const { return sprites_.empty(); }
    std::size_t Size() const { return sprites_.size(); }

    Rows Bin(int width) const;
    // Adds row `y`'s sprites to `colours`, each pixel weighted by `open` (null: fully open).
    // `sinA`/`cosA` are the columns' view directions around the vertical.
    void DrawRow(const Rows& rows, int y, const float* sinA, const float* cosA, Rgb* colours, const float* open) const;

private:
    std::vector<Sprite> sprites_;
};

}  // namespace service
