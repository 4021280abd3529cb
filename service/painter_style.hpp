#pragma once
// How a style changes a painting beyond its colour grade. Before tracing, the view directions
// can be moved: to the middle of flat triangular facets (low poly) or along a smooth flow that
// smears colours like brush strokes. After tracing, each row is tone-mapped and finished (soft
// tone steps, a watercolour wash on paper, pencil hatching, film grain), and a last pass draws
// outlines or neon lines where the distance jumps (silhouettes). Internal to the painter.

#include <cstdint>
#include <vector>

#include "service/painter_scene.hpp"

namespace service::painter {

// Tint and saturation, in linear light.
Rgb ApplyGrade(Rgb c, const StyleLook& look);

class StyleWarp {
public:
    // `viewAngle`: the world direction of the panorama's middle column.
    StyleWarp(const StyleLook& look, int width, float viewAngle = 0);
    bool Active() const { return facets_ > 0 || brush_ > 0; }

    struct Ray {
        V3 direction;
        float t;     // tan of its elevation
        int column;  // the panorama column it looks along
        float shade;  // a facet's or stroke's own brightness
    };
    Ray At(int x, float elevation, float sinA, float cosA) const;

private:
    int width_;
    float viewAngle_ = 0;
    int facetsAround_ = 0, facetsUp_ = 0;
    float facets_ = 0, brush_ = 0;
};

class StyleFinish {
public:
    StyleFinish(const StyleLook& look, int width);
    // Tone-maps, grades and finishes one row of linear colours into sRGB bytes.
    void Row(int y, Rgb* colours, float exposure, std::uint8_t* out) const;
    bool WantsEdges() const { return look_.outline > 0 || look_.neon > 0 || look_.hatching > 0; }
    // Draws the outline treatments along jumps of `distance` (as from EncodeDistance).
    void Edges(const std::vector<std::uint16_t>& distance, std::vector<std::uint8_t>& rgb) const;
    static std::uint16_t EncodeDistance(float metres);

private:
    StyleLook look_;
    int width_;
};

}  // namespace service::painter
