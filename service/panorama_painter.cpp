/*
 * Turns a recipe and a seed into panoramas by tracing one ray a pixel through a scene sorted into
 * columns of standing things. The constructor derives the terrain profiles, stars and snowflakes
 * once; the painting methods read them and build their own Scene for the width asked for.
 * ForEachRow traces in parallel and hands finished rows to a callback. For colour, the callback
 * lays stars, rain and flakes over the row in that order and then converts it; for depth, it uses
 * only the distances.
 */
#include "service/panorama_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/async/worker_pool.hpp"
#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"
#include "service/painter_style.hpp"
#include "service/sky_cloud_map.hpp"
#include "service/sky_sprites.hpp"

namespace service {

using namespace painter;

struct PanoramaPainter::Parts {
    Profiles profiles;
    SkySprites stars;   // behind the air and the clouds
    SkySprites flakes;  // falling snow, in front of everything
};

namespace painter {

// Returns false when the ray misses the thing, for instance through a gap, and Trace then tries
// the next entry. Kinds not named here are shaded as terrain, so a new kind of tree or structure
// needs its own case.
bool Scene::ShadeEntry(const Entry& e, float t, float h, V3 d, const Column& c, Hit& hit) const {
    switch (e.kind) {
    case Kind::Pine:
    case Kind::Broadleaf:
    case Kind::Palm: return ShadeTree(e, t, h, d, c, hit);
    case Kind::Building:
    case Kind::House:
    case Kind::Castle:
    case Kind::Bridge: return ShadeStructure(e, t, h, d, c, hit);
    default: return ShadeTerrain(e, t, h, d, c, hit);
    }
}

// The parameter t is the tangent of the ray's elevation, so the ray's height at a horizontal
// distance is kEye + distance * t. Entries must be ordered from near to far: the first hit wins,
// and the stop at the ground relies on it.
Hit Scene::Trace(V3 d, float t, const Column& c) const {
    // A ray steeper than the top of everything in the column skips the whole list.
    if (t <= c.topT) {
        for (int i = 0; i < c.count; ++i) {
            const Entry& e = c.entries[static_cast<std::size_t>(i)];
            // Only this entry is passed over, since a farther one may still reach higher.
            if (t > e.topT) continue;
            const float h = kEye + e.distance * t;
            if (h < 0) break;  // the ground comes first, for this and everything farther
            if (Hit hit{}; ShadeEntry(e, t, h, d, c, hit)) return hit;
        }
    }
    if (d.y < 0 && ground) {
        // The length of the ray down to the flat ground: at d.y = -0.5 it is twice kEye. It grows
        // without bound towards the horizon, hence the cap. The test for d.y < 0 also keeps the
        // divisor from being zero.
        const float distance = std::min(kEye / -d.y, kFarthest);
        if (!wantColour) return {{}, distance, 0};
        return {Ground(d, t, distance, c), distance, 0};
    }
    // An infinite distance marks the sky; PaintDepth16 tells it from land by that.
    if (!wantColour) return {{}, INFINITY, 1};
    Hit hit{{}, INFINITY, 1};
    hit.colour = Sky(d, &hit.open);
    return hit;
}

}  // namespace painter

namespace {

// Mixes the seed with the hash of the prompt's words, so one seed number gives different scenes
// for different prompts. The arithmetic is unsigned and may wrap. Changing a constant here changes
// what existing seeds paint.
std::uint32_t MixSeed(std::uint32_t seed, std::uint32_t words) {
    std::uint32_t h = seed * 0x9E3779B9u ^ (words + 0x7F4A7C15u + (seed << 6) + (seed >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// An even height and an even angle spread points evenly over the sphere; an even elevation would
// crowd them at the poles. The max keeps rounding from putting a negative number under the root.
V3 RandomDirection(std::int32_t i, std::uint32_t seed) {
    const float z = Hash01(i, 1, 0, seed) * 2 - 1;
    const float a = Hash01(i, 2, 0, seed) * kTwoPi;
    const float r = std::sqrt(std::max(1 - z * z, 0.0f));
    return {r * std::cos(a), z, r * std::sin(a)};
}

V3 GalaxyPole(std::uint32_t seed) {
    // tilted well away from the vertical, so the band arches across the sky
    const float a = Hash01(9, 9, 9, seed) * kTwoPi;
    // The tilt runs from 35 to 65 degrees. The constructor and MakeScene both call this with the
    // same seed, so the crowd of faint stars lies along the scene's own galaxy band.
    const float tilt = (35 + 30 * Hash01(9, 9, 8, seed)) * kDeg;
    return {std::sin(tilt) * std::cos(a), std::cos(tilt), std::sin(tilt) * std::sin(a)};
}

// Leaves pixelAngle and clouds to the caller, which must set what it needs before tracing, because
// both depend on the width.
Scene MakeScene(const SceneRecipe& recipe, std::uint32_t seed, const Profiles& profiles, bool colour) {
    Scene scene{recipe, seed, MakePalette(recipe, seed), profiles};
    scene.wantColour = colour;
    scene.ground = recipe.HasGround();
    const float sun = scene.pal.sunAngle;
    // Opposite the sun, give or take 0.7 radians, so the subject is lit from the viewer's side.
    scene.heroAngle = sun + kPi + (Hash01(5, 6, 7, seed) - 0.5f) * 1.4f;
    // The subject stands in front of the view: the panorama's middle looks at it.
    scene.viewAngle = recipe.hasSubject ? AngleDiff(scene.heroAngle, 0) : 0.0f;
    scene.seaAngle = sun;
    scene.riverAngle = scene.heroAngle;
    // The river runs at heroAngle itself, so with a river the road swings farther off, to the
    // other side.
    scene.roadAngle = scene.heroAngle + (recipe.Has(Element::River) ? -0.7f : 0.25f);
    scene.auroraAngle = sun + kPi + 0.4f;
    scene.galaxyPole = GalaxyPole(seed);
    const float planetAngle = sun + 2.2f;
    const float planetElevation = scene.ground ? 24 * kDeg : -18 * kDeg;
    scene.planetDir = {std::cos(planetElevation) * std::sin(planetAngle), std::sin(planetElevation),
                       std::cos(planetElevation) * std::cos(planetAngle)};
    return scene;
}

// The cloud layer for a painting `width` pixels wide, with fewer octaves where a pixel covers
// more sky; none when the prompt took the clouds away.
std::optional<SkyCloudMap> MakeClouds(const Scene& scene, int width) {
    // The caller turns the empty result into a null cloud pointer.
    if (!scene.recipe.clouds || !scene.ground) return std::nullopt;
    const int octaves = width >= 512 ? 5 : 4;
    return SkyCloudMap(scene.seed, octaves, scene.pal.sunDir.x, scene.pal.sunDir.z, SkyCloudMap::SizeFor(width));
}

// One row of traced pixels and what the finishing passes need of them.
struct RowBuffers {
    std::vector<Rgb> colour;
    std::vector<float> open, distance;
};

// Traces every pixel, in blocks of eight rows dealt out interleaved (every 16th block to the same
// stretch of work, so each chunk holds its share of costly sky and water and cheap terrain) and
// in tiles of columns (so a block reads each column's standing things while they are in the
// cache). `finish(y, buffers)` then turns each traced row into output.
template <class Finish>
void ForEachRow(const Scene& scene, int width, const StyleLook& look, const Finish& finish) {
    const int height = width / 2;
    const auto columns = static_cast<std::size_t>(width);
    std::vector<float> sinA(columns), cosA(columns);
    std::vector<Column> bands(columns);
    engine::ParallelFor(
        columns,
        [&](std::size_t begin, std::size_t end) {
            // Columns are shared by all rows, so their sines, cosines and standing things are
            // worked out once, before any row is traced.
            for (std::size_t i = begin; i < end; ++i) {
                // the world's direction of the column, the panorama turned to look at viewAngle
                const float turn = Fract((static_cast<float>(i) + 0.5f) / static_cast<float>(width) + scene.viewAngle / kTwoPi);
                // A turn of 0.5 is angle 0, so the middle of the picture looks along viewAngle and
                // its two side edges meet behind the viewer.
                const float angle = turn * kTwoPi - kPi;
                sinA[i] = std::sin(angle);
                cosA[i] = std::cos(angle);
                bands[i] = scene.MakeColumn(angle, turn);
            }
        },
        64);
    constexpr int kBlock = 8, kInterleave = 16, kTile = 256;
    std::vector<int> blocks;
    // At height 512 the order is 0, 128, 256, 384, then 8, 136, 264, 392, and so on through all 64
    // blocks.
    for (int phase = 0; phase < kInterleave; ++phase)
        for (int block = phase * kBlock; block < height; block += kInterleave * kBlock) blocks.push_back(block);
    const StyleWarp warp(look, width, scene.viewAngle);
    engine::ParallelFor(
        blocks.size(),
        [&](std::size_t begin, std::size_t end) {
            // One set of buffers serves a whole stretch of work. Every pixel is overwritten by the
            // next block, so nothing needs clearing between blocks.
            std::array<RowBuffers, kBlock> rows;
            for (auto& r : rows) {
                r.colour.resize(columns);
                r.open.resize(columns);
                r.distance.resize(columns);
            }
            for (std::size_t slot = begin; slot < end; ++slot) {
                const int first = blocks[slot];
                // The last block may be short: at height 500 it starts at 496 and has 4 rows.
                const int count = std::min(kBlock, height - first);
                for (std::size_t tile = 0; tile < columns; tile += kTile) {
                    const std::size_t tileEnd = std::min(columns, tile + kTile);
                    for (int k = 0; k < count; ++k) {
                        const int y = first + k;
                        // Taken at the pixel's centre. The top row of 512 looks up at about 89.8
                        // degrees, not 90, so the cosine below is not zero and the tangent stays
                        // finite.
                        const float elevation = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * kPi;
                        const float ce = std::cos(elevation), se = std::sin(elevation);
                        const float t = se / ce;
                        RowBuffers& r = rows[static_cast<std::size_t>(k)];
                        for (std::size_t x = tile; x < tileEnd; ++x) {
                            Hit hit;
                            if (warp.Active()) {
                                const auto w = warp.At(static_cast<int>(x), elevation, sinA[x], cosA[x]);
                                // The warp can move a ray into another column, so the standing
                                // things must come from the column it returns and not from x.
                                hit = scene.Trace(w.direction, w.t, bands[static_cast<std::size_t>(w.column)]);
                                hit.colour = hit.colour * w.shade;
                            } else {
                                hit = scene.Trace(V3{ce * sinA[x], se, ce * cosA[x]}, t, bands[x]);
                            }
                            r.colour[x] = hit.colour;
                            r.open[x] = hit.open;
                            r.distance[x] = hit.distance;
                        }
                    }
                }
                // Rows are complete only after the last tile. The callback runs on several workers
                // and not from top to bottom, so it may write shared output only at its own row.
                // It is free to change the buffers.
                for (int k = 0; k < count; ++k) finish(first + k, rows[static_cast<std::size_t>(k)], sinA.data(), cosA.data());
            }
        },
        1);
}

void AddStars(const SceneRecipe& recipe, std::uint32_t seed, const V3& pole, bool ground, SkySprites& stars) {
    if (!recipe.stars && ground) return;
    // The later tests win: dusk cuts the count to 700 whatever was chosen before.
    int count = recipe.Has(Element::Stars) ? 7000 : 4500;
    if (!ground) count = 9000;
    if (recipe.time == TimeOfDay::Dusk) count = 700;
    const std::uint32_t s = seed ^ 0x57A2u;
    auto add = [&](V3 d, std::int32_t i) {
        if (ground && d.y < -0.05f) return;
        // none right at a pole, where a small panorama's first row is a ring a few pixels round
        if (std::fabs(d.y) > 0.9986f) return;
        const float m = Hash01(i, 3, 0, s);
        // The sixth power makes bright stars rare: m = 0.5 gives about 0.16, m = 1 gives 2.92.
        const float bright = 0.12f + 2.8f * m * m * m * m * m * m;
        const Rgb hue = Mix(Rgb{0.7f, 0.8f, 1.0f}, Rgb{1.0f, 0.85f, 0.65f}, Hash01(i, 4, 0, s));
        const float sigma = (0.00045f + 0.00035f * m * m) * (recipe.time == TimeOfDay::Dusk ? 1.0f : 1.0f);
        stars.Add({d.x, d.y, d.z, sigma, hue * bright});
    };
    for (std::int32_t i = 0; i < count; ++i) add(RandomDirection(i, s), i);
    if (recipe.Has(Element::MilkyWay) || !ground) {
        // the band's own crowd of faint stars
        for (std::int32_t i = 0; i < 6000; ++i) {
            // The offset keeps these hashes apart from those of the stars above, which would
            // otherwise repeat.
            V3 d = RandomDirection(i + 100000, s);
            const float b = Dot(d, pole);
            const float squeeze = 0.12f * (Hash01(i, 5, 0, s) - 0.5f) * 2;
            // Replaces the part of d along the pole by squeeze, at most 0.12 either way, and so
            // flattens the sphere into a band. With b = 0.8 and squeeze = 0.06, the part along the
            // pole is 0.06 before Normalize and about 0.1 after it.
            d = Normalize({d.x - pole.x * (b - squeeze), d.y - pole.y * (b - squeeze), d.z - pole.z * (b - squeeze)});
            add(d, i + 100000);
        }
    }
}

void AddFlakes(const SceneRecipe& recipe, std::uint32_t seed, SkySprites& flakes) {
    if (!recipe.Has(Element::Snowfall)) return;
    const std::uint32_t s = seed ^ 0xF1A4u;
    const float light = recipe.Night() ? 0.25f : 0.9f;
    for (std::int32_t i = 0; i < 2600; ++i) {
        V3 d = RandomDirection(i, s);
        // Flakes near the zenith and the nadir are dropped and not replaced, so fewer than 2600
        // may remain.
        if (d.y > 0.85f || d.y < -0.7f) continue;
        const float nearness = Hash01(i, 6, 0, s);
        // The cube keeps most flakes small and a few large; the nearer ones are also brighter.
        const float sigma = 0.0012f + 0.006f * nearness * nearness * nearness;
        flakes.Add({d.x, d.y, d.z, sigma, Rgb{0.9f, 0.92f, 0.95f} * (light * (0.35f + 0.5f * nearness))});
    }
}

}  // namespace

// The seed reads the member recipe_, as the parameter has been moved from. Members are initialised
// in the order of their declaration, so recipe_ must be declared before seed_.
PanoramaPainter::PanoramaPainter(SceneRecipe recipe, std::uint32_t seed)
    : recipe_(std::move(recipe)), seed_(MixSeed(seed, recipe_.wordHash)) {
    auto parts = std::make_shared<Parts>();
    Profiles& p = parts->profiles;
    // broad massifs with sharp ridges on top
    auto massif = CircleProfile(2.4f, 4, false, seed_ ^ 0x1111u);
    auto ridges = CircleProfile(4.5f, 5, true, seed_ ^ 0x1112u);
    p.farRidge.resize(massif.size());
    const bool mountains = recipe_.Has(Element::Mountains);
    // The weights add up to 1, so the mix stays within the range of its two sources. Both are read
    // at the same index and must be equally long.
    for (std::size_t i = 0; i < massif.size(); ++i) p.farRidge[i] = mountains ? 0.65f * massif[i] + 0.35f * ridges[i] : massif[i];
    // Each profile has its own constant mixed into the seed, so their shapes are unrelated and one
    // can be changed without moving the others.
    p.nearRidge = CircleProfile(5.5f, 5, true, seed_ ^ 0x2222u);
    p.hills = CircleProfile(3.0f, 3, false, seed_ ^ 0x2323u);
    p.dunes = CircleProfile(4.0f, 3, false, seed_ ^ 0x3333u);
    p.coast = CircleProfile(1.3f, 2, false, seed_ ^ 0x4444u);
    p.cover = CircleProfile(1.8f, 3, false, seed_ ^ 0x5555u);
    p.canyon = CircleProfile(3.2f, 4, false, seed_ ^ 0x6666u);
    AddStars(recipe_, seed_, GalaxyPole(seed_), recipe_.HasGround(), parts->stars);
    AddFlakes(recipe_, seed_, parts->flakes);
    parts_ = std::move(parts);
}

namespace {

// Rain: thin slanting streaks in front of everything, fading towards the zenith and the nadir.
void AddRain(const SceneRecipe& recipe, int y, int width, Rgb* colours, float light) {
    if (!recipe.Has(Element::Rain)) return;
    const int height = width / 2;
    const float elevation = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * kPi;
    // The edges are given high to low: full strength up to 25 degrees from the horizon, half at
    // 40, none from 55.
    const float fade = Smoothstep(55 * kDeg, 25 * kDeg, std::fabs(elevation));
    if (fade <= 0) return;
    constexpr float kStreaksAround = 1400;
    // Height in units of 1.6 degrees. The two pixel sizes below tell FilteredPulse how much of a
    // streak one pixel covers.
    const float v = elevation / (1.6f * kDeg);
    const float pixelV = kPi / static_cast<float>(height) / (1.6f * kDeg);
    const float pixelU = kStreaksAround / static_cast<float>(width);
    const float strength = (recipe.Has(Element::Storm) ? 0.12f : 0.07f) * light * fade;
    for (int x = 0; x < width; ++x) {
        // Adding a share of v moves the lanes sideways with height, which gives the slant.
        const float u = (static_cast<float>(x) + 0.5f) * pixelU + v * 0.18f;
        const auto lane = static_cast<std::int32_t>(std::floor(u));
        // Shifts each lane's streaks up or down by its own amount, so that neighbours do not line
        // up in rows. The seed is fixed, so the pattern does not vary with the painting's seed.
        const float offset = Hash01(lane, 0, 0, 0x4A1Bu);
        const float across = FilteredPulse(u, 0.07f, pixelU);
        const float along = FilteredPulse(v + offset * 7, 0.45f, pixelV);
        const float w = across * along * strength;
        colours[x] = colours[x] + Rgb{0.75f, 0.8f, 0.85f} * w;
    }
}

}  // namespace

// Gives graded floats, without the exposure and the StyleFinish steps that PaintRgb8 applies.
std::vector<float> PanoramaPainter::PaintLinear(int width) const {
    const int height = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<float> out(w * static_cast<std::size_t>(height) * 3);
    Scene scene = MakeScene(recipe_, seed_, parts_->profiles, true);
    scene.pixelAngle = kTwoPi / static_cast<float>(width);
    auto clouds = MakeClouds(scene, width);
    // The scene only points at the map, so the optional must live until ForEachRow has returned.
    scene.clouds = clouds ? &*clouds : nullptr;
    const auto stars = parts_->stars.Bin(width);
    const auto flakes = parts_->flakes.Bin(width);
    const float light = Luma(scene.Light(0.6f)) * 3;
    ForEachRow(scene, width, recipe_.look, [&](int y, RowBuffers& row, const float* sinA, const float* cosA) {
        // Stars take the open values, so that land covers them; flakes get a null pointer instead,
        // being in front of everything.
        parts_->stars.DrawRow(stars, y, sinA, cosA, row.colour.data(), row.open.data());
        AddRain(recipe_, y, width, row.colour.data(), light);
        parts_->flakes.DrawRow(flakes, y, sinA, cosA, row.colour.data(), nullptr);
        float* o = &out[static_cast<std::size_t>(y) * w * 3];
        for (std::size_t x = 0; x < w; ++x) {
            Rgb c = ApplyGrade(row.colour[x], recipe_.look);
            o[x * 3] = c.r;
            o[x * 3 + 1] = c.g;
            o[x * 3 + 2] = c.b;
        }
    });
    return out;
}

std::vector<std::uint8_t> PanoramaPainter::PaintRgb8(int width) const {
    const int height = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> out(w * static_cast<std::size_t>(height) * 3);
    Scene scene = MakeScene(recipe_, seed_, parts_->profiles, true);
    scene.pixelAngle = kTwoPi / static_cast<float>(width);
    auto clouds = MakeClouds(scene, width);
    scene.clouds = clouds ? &*clouds : nullptr;
    const auto stars = parts_->stars.Bin(width);
    const auto flakes = parts_->flakes.Bin(width);
    const float exposure = recipe_.time == TimeOfDay::Night ? 1.4f : recipe_.time == TimeOfDay::Dusk ? 1.8f : 1.0f;
    const float light = Luma(scene.Light(0.6f)) * 3;
    const StyleLook look = recipe_.look;
    StyleFinish styleFinish(look, width);
    // silhouettes for the outline treatments: log distance a pixel
    std::vector<std::uint16_t> depth(styleFinish.WantsEdges() ? w * static_cast<std::size_t>(height) : 0);
    ForEachRow(scene, width, look, [&](int y, RowBuffers& row, const float* sinA, const float* cosA) {
        parts_->stars.DrawRow(stars, y, sinA, cosA, row.colour.data(), row.open.data());
        AddRain(recipe_, y, width, row.colour.data(), light);
        parts_->flakes.DrawRow(flakes, y, sinA, cosA, row.colour.data(), nullptr);
        if (!depth.empty()) {
            std::uint16_t* dRow = &depth[static_cast<std::size_t>(y) * w];
            for (std::size_t x = 0; x < w; ++x) dRow[x] = StyleFinish::EncodeDistance(row.distance[x]);
        }
        styleFinish.Row(y, row.colour.data(), exposure, &out[static_cast<std::size_t>(y) * w * 3]);
    });
    // Waits for all rows, because an outline compares neighbouring pixels and the rows above and
    // below may be finished later.
    if (!depth.empty()) styleFinish.Edges(depth, out);
    return out;
}

std::vector<std::uint16_t> PanoramaPainter::PaintDepth16(int width) const {
    const int height = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint16_t> out(w * static_cast<std::size_t>(height));
    // Without colour, Trace returns before shading the ground or the sky.
    Scene scene = MakeScene(recipe_, seed_, parts_->profiles, false);
    scene.pixelAngle = kTwoPi / static_cast<float>(width);
    const float range = std::log(kFarthest / kNearest);
    ForEachRow(scene, width, StyleLook{}, [&](int y, RowBuffers& row, const float*, const float*) {
        std::uint16_t* o = &out[static_cast<std::size_t>(y) * w];
        for (std::size_t x = 0; x < w; ++x) {
            const float distance = row.distance[x];
            float value = 0;
            if (std::isfinite(distance)) {
                // Logarithmic, so equal ratios of distance get equal steps. kNearest or closer
                // gives 65535, kFarthest gives 0.04, stored as 2621, and the sky keeps 0, so even
                // the farthest land differs from it.
                value = 0.04f + 0.96f * Clamp01(1 - std::log(std::max(distance, kNearest) / kNearest) / range);
            }
            o[x] = static_cast<std::uint16_t>(value * 65535 + 0.5f);
        }
    });
    return out;
}

std::vector<std::uint8_t> DepthTo8Bit(const std::vector<std::uint16_t>& depth) {
    std::vector<std::uint8_t> out(depth.size());
    // Keeps the high byte: 65535 becomes 255 and the farthest land's 2621 becomes 10, still apart
    // from the sky's 0.
    for (std::size_t i = 0; i < depth.size(); ++i) out[i] = static_cast<std::uint8_t>(depth[i] >> 8);
    return out;
}

}  // namespace service
