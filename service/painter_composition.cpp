// Composition: where each element of the recipe stands around the viewer. The sea opens towards
// the sun, the landmark (castle, village, volcano, waterfall, canyon) stands opposite it in the
// light, the road leads towards the landmark and the river comes from it; trees stand in near,
// middle and far layers with clearings, the city in three rows of buildings. Worked out once
// per column of the panorama, nearest first.

#include <bit>
#include <cmath>

#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"

namespace service::painter {

// Samples noise along a circle of the given radius, so the last sample runs on into the first and
// the profile closes round the viewer without a seam. A larger radius gives more features per
// turn. The result is scaled to 0..1, and readers of the profiles count on that range.
Profile CircleProfile(float radius, int octaves, bool ridged, std::uint32_t seed) {
    Profile out(kProfileSize);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < kProfileSize; ++i) {
        float a = kTwoPi * static_cast<float>(i) / kProfileSize;
        float x = std::cos(a) * radius + 50, y = std::sin(a) * radius + 50;
        float sum = 0, amplitude = 1, freq = 1;
        for (int o = 0; o < octaves; ++o) {
            // Each octave reads another layer of the noise with a seed of its own. Without this
            // the finer octaves would be shrunken copies of the first.
            float n = Smooth3(x * freq, y * freq, static_cast<float>(o) * 3.7f, seed + 77u * static_cast<std::uint32_t>(o));
            // Folds the noise so that 0.5 becomes a crest of 1 and both 0 and 1 fall to 0: 0.4
            // gives 0.8, squared 0.64. Squaring sharpens the crests.
            if (ridged) n = (1 - std::abs(2 * n - 1)) * (1 - std::abs(2 * n - 1));
            sum += n * amplitude;
            amplitude *= 0.5f;
            freq *= 2.1f;
        }
        out[static_cast<std::size_t>(i)] = sum;
        lo = std::min(lo, sum);
        hi = std::max(hi, sum);
    }
    // The floor on the span keeps a flat profile from dividing by zero; it comes out as all zeros.
    for (auto& v : out) v = (v - lo) / std::max(hi - lo, 1e-6f);
    return out;
}

// Signed distance, not yet a width: callers take its absolute value and compare it with a half
// width. The point is relative to the viewer at the origin, where the result is -34 - 9 sin(1.3),
// about -43, so a river of size 1 with its 13 m half width leaves the viewer dry.
float Scene::RiverOffset(float px, float pz) const {
    // metres from the river's middle; it passes a little to one side of the viewer
    float sx = std::sin(riverAngle), sz = std::cos(riverAngle);
    // Splits the point into metres along the river's direction and metres to the side. The two
    // sines then shift the middle between 3 and 65 m to the side, with one long and one short
    // bend.
    float along = px * sx + pz * sz, across = px * sz - pz * sx;
    return across - 34 - 22 * std::sin(along / 170) - 9 * std::sin(along / 53 + 1.3f);
}

// Same frame as the river. At the viewer the result is 7, so the road's middle runs 7 m to one
// side. Clamping `along` at 0 keeps the road straight behind the viewer; it bends ahead only.
float Scene::RoadOffset(float px, float pz) const {
    float sx = std::sin(roadAngle), sz = std::cos(roadAngle);
    float along = px * sx + pz * sz, across = px * sz - pz * sx;
    return across + 7 - 12 * std::sin(std::max(along, 0.0f) / 260);
}

// Returns 1 for sea, 2 for lake, 3 for river and 0 for dry ground; where waters overlap, the first
// in that order wins. The point must lie at `distance` in the direction of `c`, because sea and
// lake are looked up by distance and the river by position.
int Scene::WaterAt(float px, float pz, float distance, const Column& c) const {
    if (distance >= c.seaFrom && distance < c.landFrom) return 1;
    if (distance >= c.lakeNear && distance <= c.lakeFar) return 2;
    if (recipe.Has(Element::River) && std::fabs(RiverOffset(px, pz)) < 13 * recipe.Shape(Element::River).size) return 3;
    return 0;
}

namespace {

bool AnyOf(const SceneRecipe& r, std::initializer_list<Element> list) {
    for (auto e : list) {
        if (r.Has(e)) return true;
    }
    return false;
}

}  // namespace

// Collects what stands in one direction. `angle` (radians) and `turn` (0..1) must name the same
// direction, angle = turn * 2 pi - pi. Water comes first because the later parts ask it where they
// may stand. Neighbouring columns are worked out separately, so whatever describes an object as a
// whole must depend on its own cell or angle and not on `angle`; otherwise it would change from
// column to column.
Column Scene::MakeColumn(float angle, float turn) const {
    Column c;
    c.angle = angle;
    c.turn = turn;
    const SceneRecipe& r = recipe;
    // Without ground there is nothing to stand anything on, so the column carries its direction
    // only.
    if (!ground) return c;

    // --- water: where the sea, its far shore and the lake lie along a direction ----------------
    auto waterAt = [&](float towards, float around, Column& out) {
        // `open` is how far this direction looks out to sea, from 0 (land) to 1. It is returned,
        // while the distances go into `out`. Those are written only where there is water, so `out`
        // has to be a fresh Column or old shores would stay in it.
        float open = 0;
        const float wx = std::sin(towards), wz = std::cos(towards);
        if (r.Sea()) {
            const bool land = AnyOf(r, {Element::Mountains, Element::Hills, Element::City, Element::Village, Element::Castle,
                                        Element::Ruins, Element::Cliffs, Element::Canyon, Element::Volcano,
                                        Element::PineForest, Element::BroadleafForest, Element::Jungle, Element::Fields,
                                        Element::Meadow, Element::Dunes, Element::Palms, Element::Beach, Element::Glacier});
            // With none of the listed land elements the sea lies all round, whatever the sea's
            // angle is.
            if (!land) {
                open = 1;
            } else {
                // Half the sea's width, 80 to 120 degrees, varied by the coast profile. With the
                // profile at 0.5 it is 100 degrees, so the view is fully open up to 72 degrees
                // from the sea's middle and closed from 128.
                float half = 100 * kDeg + 40 * kDeg * (SampleProfile(profiles.coast, around) - 0.5f);
                if (r.Has(Element::Beach) && !AnyOf(r, {Element::Mountains, Element::City, Element::Cliffs})) half += 25 * kDeg;
                open = Smoothstep(half + 28 * kDeg, half - 28 * kDeg, std::fabs(AngleDiff(towards, seaAngle)));
            }
            // On a beach or among near things (trees, houses, fields) the viewer stands on the
            // shore; with only far land (mountains, a city, cliffs) out on the water, the land across it.
            const bool shoreline = AnyOf(r, {Element::Beach, Element::Palms, Element::PineForest, Element::BroadleafForest,
                                             Element::Jungle, Element::Village, Element::Fields, Element::Meadow,
                                             Element::Flowers, Element::Road, Element::Dunes});
            if (shoreline) {
                const float shore = r.Has(Element::Beach) ? 10 * r.Shape(Element::Beach).distance : 6.0f;
                // The shore recedes as the view closes: with 10 m at full opening it is 40 m away
                // at 0.5 and 1000 m at 0.1. The test keeps the division away from zero and leaves
                // such directions without sea.
                if (open > 0.002f) out.seaFrom = shore / (open * open);
            } else {
                out.seaFrom = 0;
                const float rest = 1 - open;
                // The far shore is 1200 m away where the direction is all land, 4800 m at half,
                // and moves out of reach as the sea opens. `place` reads anything beyond 1e8 as no
                // far shore.
                out.landFrom = rest > 0.001f ? 1200 / (rest * rest) : 1e9f;
            }
        }
        if (r.Has(Element::Lake)) {
            const float radius = 900 * r.Shape(Element::Lake).size;
            // The lake is a circle whose middle lies 7 m more than its radius away, so its near
            // edge is 7 m in front of the viewer at any size. At size 1 it runs from 7 to 1807 m
            // towards the landmark.
            const float cd = radius + 7;
            const float cx = std::sin(heroAngle) * cd, cz = std::cos(heroAngle) * cd;
            const float along = wx * cx + wz * cz;
            // Line of sight against the circle: a positive value means the line crosses the lake.
            // `along` must be positive too, since the line carried on behind the viewer would also
            // cross it.
            const float disc = along * along - (cd * cd - radius * radius);
            if (disc > 0 && along > 0) {
                out.lakeNear = std::max(along - std::sqrt(disc), 0.0f);
                out.lakeFar = along + std::sqrt(disc);
            }
        }
        return open;
    };
    const float seaOpen = waterAt(angle, turn, c);
    const float land = 1 - seaOpen;
    // In sea scenes the distant ridges sink towards the water: none up to a land share of 0.35,
    // full height from 0.75. Without a sea they stand all round.
    const float ridgeScale = r.Sea() ? Smoothstep(0.35f, 0.75f, land) : 1.0f;
    // where something standing `distance` away towards `towards` (its middle) would be: on land,
    // pushed to the far shore, or nowhere (in the sea); judged at its middle, so nothing is cut
    // where its plane crosses a shore line in some columns and not in others
    auto place = [&](float distance, float towards) {
        // The water is worked out again for the object's own direction into a separate column, so
        // `c` keeps its own shores. The result is -1 where the object has no place, and callers
        // have to deal with that before using it as a distance.
        Column w;
        waterAt(towards, Fract((towards + kPi) / kTwoPi), w);
        if (distance >= w.seaFrom) {
            if (w.landFrom > 1e8f) return -1.0f;
            // Something due in the water moves to 40 m behind the far shore, and something already
            // farther stays. A castle at 420 m with the far shore at 1200 m ends up at 1240 m.
            distance = std::max(distance, w.landFrom + 40);
        }
        // The tenth of the old distance keeps the order of things moved behind the lake: with its
        // far edge at 1807 m, 75 m becomes 1826.5 and 140 m becomes 1833.
        if (distance >= w.lakeNear && distance <= w.lakeFar) distance = w.lakeFar + 12 + distance * 0.1f;
        return distance;
    };
    // Also true on the road, so neither trees nor houses stand there. The river is taken 18 m to
    // each side against 13 in `WaterAt`, which leaves a strip of bank. Pass the distance that
    // `place` returned, not the one before it.
    auto onWater = [&](float distance, float towards) {
        float px = std::sin(towards) * distance, pz = std::cos(towards) * distance;
        if (r.Has(Element::River) && std::fabs(RiverOffset(px, pz)) < 18 * r.Shape(Element::River).size) return true;
        if (r.Has(Element::Road) && std::fabs(RoadOffset(px, pz)) < 7) return true;
        return false;
    };

    // --- trees -------------------------------------------------------------------------------
    const bool pine = r.Has(Element::PineForest), broad = r.Has(Element::BroadleafForest) || r.Has(Element::Jungle);
    const bool palm = r.Has(Element::Palms);
    const bool forest = pine || broad;
    // something to look at opposite the sun, kept clear of trees
    const bool landmark = AnyOf(r, {Element::Waterfall, Element::Castle, Element::Ruins, Element::Volcano, Element::Canyon,
                                    Element::Village});
    // the village stands a little to the side of the other landmarks
    const float clearing = heroAngle + (r.Has(Element::Village) && !AnyOf(r, {Element::Castle, Element::Ruins}) ? 0.5f : 0.0f);
    // Open country without a wood or palms still gets single trees, with much lower chances in the
    // layers below.
    const bool scattered = !forest && !palm && AnyOf(r, {Element::Village, Element::Castle, Element::Ruins, Element::Fields,
                                                          Element::Meadow, Element::Hills, Element::River, Element::Lake,
                                                          Element::Road, Element::Flowers, Element::Waterfall});
    if (forest || palm || scattered) {
        struct Layer {
            float nearD, farD;
            int cells, reach;
            float chance;
        };
        const float density = pine ? r.Shape(Element::PineForest).density
                                   : broad ? std::max(r.Shape(Element::BroadleafForest).density, r.Shape(Element::Jungle).density)
                                           : r.Shape(Element::Palms).density;
        const float size = pine ? r.Shape(Element::PineForest).size
                                : broad ? r.Shape(Element::BroadleafForest).size : r.Shape(Element::Palms).size;
        const bool jungle = r.Has(Element::Jungle);
        // Near and far limit in metres, cells round the circle, least number of neighbour cells to
        // look at, and the chance of a tree per cell before density and clearings.
        const Layer layers[] = {{24, 46, 38, 1, forest ? 0.5f : palm ? 0.6f : 0.08f},
                                {75, 140, 150, 1, forest ? 0.7f : palm ? 0.55f : 0.18f},
                                {240, 420, 620, 1, forest ? 0.92f : 0.25f}};
        for (std::uint32_t li = 0; li < 3; ++li) {
            const Layer& L = layers[li];
            if (palm && !forest && li == 2) continue;
            const float cellF = turn * static_cast<float>(L.cells);
            const auto cell = static_cast<std::int32_t>(std::floor(cellF));
            // far enough to the sides that no crown or frond is cut at a cell's edge
            const float widest = (palm ? 10.0f : jungle ? 9.5f : broad ? 6.0f : 5.0f) * 1.3f * std::max(size, 1.0f);
            // A crown can be wider than its cell, so neighbouring cells are searched too. Pines at
            // size 1 reach 5 * 1.3 = 6.5 m and a near cell is 3.97 m wide, which gives 2 cells
            // each way. The widths above have to follow the tree sizes below: a pine grows to
            // 23.75 m and is tested to 23.75 * 0.21 * 1.3, just under 6.5 m.
            const int reach = std::max(L.reach, static_cast<int>(std::ceil(widest / (kTwoPi / static_cast<float>(L.cells) * L.nearD))));
            for (std::int32_t k = -reach; k <= reach; ++k) {
                const std::int32_t i = cell + k;
                // The hashes take the wrapped number, so a tree at the seam is the same one from
                // both sides: with 38 cells, cell -1 is cell 37. The second step is needed because
                // % keeps the sign of a negative number. The position below uses the unwrapped
                // number to stay next to this column.
                const std::int32_t wrapped = ((i % L.cells) + L.cells) % L.cells;
                const std::uint32_t s = seed ^ (0x7A11u + li * 977u);
                float chance = L.chance * std::min(density, 1.8f);
                // The trunk stands between 0.15 and 0.85 of its cell. The second argument of
                // `Hash01` numbers the draws for one tree; a new property needs an unused number,
                // or it would be tied to an existing one.
                const float cellTurn = (static_cast<float>(i) + 0.5f + 0.7f * (Hash01(wrapped, 1, 0, s) - 0.5f)) / static_cast<float>(L.cells);
                const float cellAngle = cellTurn * kTwoPi - kPi;
                // clearings, and an open view towards the landmark and the sea from the near rows
                float cover = Smoothstep(0.25f, 0.55f, SampleProfile(profiles.cover, cellTurn + 0.31f * static_cast<float>(li)));
                // A forest thins out to 0.35 of its chance in a clearing; scattered trees and
                // palms can vanish there.
                if (forest) cover = 0.35f + 0.65f * cover;
                chance *= cover;
                const float fromHero = std::fabs(AngleDiff(cellAngle, clearing));
                if (li == 0 && (landmark || r.Has(Element::Village) || r.Has(Element::Lake))) {
                    // The near row has the widest gap, nothing within 12 degrees of the clearing's
                    // middle and the full chance from 35. The rows behind need less: 8 to 22
                    // degrees, then 3 to 9.
                    chance *= Smoothstep(12 * kDeg, 35 * kDeg, fromHero);
                }
                if (landmark && li > 0) chance *= Smoothstep(li == 1 ? 8 * kDeg : 3 * kDeg, li == 1 ? 22 * kDeg : 9 * kDeg, fromHero);
                if (Hash01(wrapped, 2, 0, s) > chance) continue;
                float distance = L.nearD + (L.farD - L.nearD) * Hash01(wrapped, 3, 0, s);
                Column shore;
                waterAt(cellAngle, cellTurn, shore);
                // palms stand back from the water, on the sand and the land behind it
                if (palm && distance > shore.seaFrom * 0.75f) continue;
                distance = place(distance, cellAngle);
                if (distance < 0 || onWater(distance, cellAngle)) continue;
                // the tree's kind
                Kind kind = Kind::Broadleaf;
                const float pick = Hash01(wrapped, 4, 0, s);
                // One draw settles the kind. Where palms, pines and broadleaf trees mix in the
                // first two layers, 0.3 gives a palm, 0.5 a pine and 0.7 a broadleaf tree.
                if (palm && (!forest || pick < 0.4f) && (li < 2 || distance < shore.seaFrom)) {
                    kind = Kind::Palm;
                } else if (pine && (!broad || pick < 0.6f)) {
                    kind = Kind::Pine;
                }
                float height = 0, half = 0;
                const float grow = 0.75f + 0.5f * Hash01(wrapped, 5, 0, s);
                switch (kind) {
                case Kind::Pine: height = 19 * grow * size; half = height * 0.21f; break;
                case Kind::Palm: height = 11 * grow * size; half = height * 0.55f; break;
                default: height = (jungle ? 18 : 13) * grow * size; half = height * (jungle ? 0.42f : 0.36f); break;
                }
                // Metres sideways from the trunk to this column, as arc length. Columns past the
                // crown's edge, with some margin, leave the tree out.
                const float u = AngleDiff(angle, cellAngle) * distance;
                if (std::fabs(u) > half * 1.3f + (kind == Kind::Palm ? height * 0.3f : 0)) continue;
                const float tallest = kind == Kind::Palm ? height * 1.3f : height * 1.05f;  // fronds rise above the crown
                Entry e{kind, static_cast<std::uint8_t>(jungle ? 1 : 0), distance, (tallest - kEye) / distance, u, height, half,
                        Hash(static_cast<std::uint32_t>(wrapped), li, 7, seed)};
                c.Add(e);
            }
        }
    }

    // --- buildings ---------------------------------------------------------------------------
    if (r.Has(Element::City) && land > 0.3f) {
        struct Row {
            float distance;
            int lots;
            float base, tall, width;
        };
        const float towers = r.Has(Element::Towers) ? 1.8f * r.Shape(Element::Towers).size : 1.0f;
        const float spread = r.Shape(Element::City).distance;
        const Row rows[] = {{280 * spread, 120, 18, 60 * towers, 12}, {750 * spread, 260, 25, 150 * towers, 15},
                            {1900 * spread, 520, 35, 230 * towers, 22}};
        for (std::uint32_t ri = 0; ri < 3; ++ri) {
            const Row& R = rows[ri];
            const float cellF = turn * static_cast<float>(R.lots);
            const auto cell = static_cast<std::int32_t>(std::floor(cellF));
            for (std::int32_t k = -1; k <= 1; ++k) {
                const std::int32_t i = cell + k;
                const std::int32_t wrapped = ((i % R.lots) + R.lots) % R.lots;
                const std::uint32_t s = seed ^ (0xB111u + ri * 131u);
                const float lotTurn = (static_cast<float>(i) + 0.5f) / static_cast<float>(R.lots);
                float dens = Smoothstep(0.15f, 0.5f, SampleProfile(profiles.cover, lotTurn * 0.5f + 0.6f));
                dens = 0.25f + 0.75f * dens;
                // The front row opens where the road runs, empty within 10 degrees of it and full
                // from 30, so the street stays in view.
                if (ri == 0) dens *= Smoothstep(10 * kDeg, 30 * kDeg, std::fabs(AngleDiff(lotTurn * kTwoPi - kPi, roadAngle)));
                if (Hash01(wrapped, 1, 0, s) > 0.9f * dens * std::min(r.Shape(Element::City).density, 1.3f)) continue;
                const float lotAngle = lotTurn * kTwoPi - kPi;
                const float distance = place(R.distance, lotAngle);
                if (distance < 0) continue;
                const float half = R.width * (0.55f + 0.45f * Hash01(wrapped, 2, 0, s)) * (ri == 0 ? 1.0f : 1.0f);
                const float u = AngleDiff(angle, lotAngle) * distance;
                if (std::fabs(u) > half) continue;
                const float tall = Hash01(wrapped, 3, 0, s);
                // The cube keeps towers rare. In the front row without towers a draw of 0.5 gives
                // 18 + 60 / 8 = 25.5 m and a draw of 1 gives 78 m, before the factor that lowers
                // thinly built parts.
                const float height = (R.base + R.tall * tall * tall * tall) * (0.5f + dens * 0.7f);
                std::uint8_t flags = 0;
                if (r.Has(Element::Neon) && Hash01(wrapped, 4, 0, s) < 0.55f) flags |= 1;
                if (height > 90 && Hash01(wrapped, 5, 0, s) < 0.35f) flags |= 2;  // spire
                // The top is set well above the roof, 121.4 m for a 78 m building, while the
                // height itself stays that of the building.
                Entry e{Kind::Building, flags, distance, (height * 1.3f + 20 - kEye) / distance, u, height, half,
                        Hash(static_cast<std::uint32_t>(wrapped), ri, 11, seed)};
                c.Add(e);
            }
        }
    }
    if (r.Has(Element::Village) && land > 0.3f) {
        constexpr int kLots = 140;
        const float cellF = turn * static_cast<float>(kLots);
        const auto cell = static_cast<std::int32_t>(std::floor(cellF));
        for (std::int32_t k = -1; k <= 1; ++k) {
            const std::int32_t i = cell + k;
            const std::int32_t wrapped = ((i % kLots) + kLots) % kLots;
            const float lotTurn = (static_cast<float>(i) + 0.5f) / kLots;
            const float lotAngle = lotTurn * kTwoPi - kPi;
            const bool framed = r.Subject(Element::Village);
            const float fromHero = std::fabs(AngleDiff(lotAngle, heroAngle + (framed ? 0.0f : 0.5f)));
            // The lots go round the whole circle, but the village fills only a sector: full chance
            // within 35 degrees of its middle, none from 75.
            const float chance = 0.75f * Smoothstep(75 * kDeg, 35 * kDeg, fromHero) * std::min(r.Shape(Element::Village).density, 1.3f);
            const std::uint32_t s = seed ^ 0xC111u;
            if (Hash01(wrapped, 1, 0, s) > chance) continue;
            // as the subject the houses stand near enough to read in a thumbnail
            const float nearest = framed ? 55.0f : 150.0f, depth = framed ? 60.0f : 110.0f;
            float distance = place((nearest + depth * Hash01(wrapped, 2, 0, s)) * r.Shape(Element::Village).distance, lotAngle);
            if (distance < 0 || onWater(distance, lotAngle)) continue;
            // A lot spans about 2.6 degrees, so two or three lie within 3 degrees of the middle
            // and more than one church can stand there.
            const bool church = fromHero < 3 * kDeg && Hash01(wrapped, 6, 0, s) < 0.9f;
            const float half = church ? 5 : 4 + 3 * Hash01(wrapped, 3, 0, s);
            const float u = AngleDiff(angle, lotAngle) * distance;
            if (std::fabs(u) > half * 1.15f) continue;
            const float height = church ? 30 : 8 + 3 * Hash01(wrapped, 4, 0, s);
            Entry e{Kind::House, static_cast<std::uint8_t>(church ? 1 : 0), distance, (height + 2 - kEye) / distance, u, height, half,
                    Hash(static_cast<std::uint32_t>(wrapped), 5, 13, seed)};
            c.Add(e);
        }
    }
    if (r.Has(Element::Castle) || r.Has(Element::Ruins)) {
        const bool framed = r.Subject(Element::Castle) || r.Subject(Element::Ruins);
        const float distance = place((framed ? 250.0f : 420.0f) * r.Shape(Element::Castle).distance, heroAngle);
        const float half = 120;
        // The floor only keeps the sideways measure sensible when `place` returned -1; the test
        // below then drops the castle. At 420 m the 120 m half width covers about 16 degrees to
        // each side.
        const float u = AngleDiff(angle, heroAngle) * std::max(distance, 1.0f);
        if (distance > 0 && std::fabs(u) < half) {
            const float height = 46 * std::max(r.Shape(Element::Castle).size, r.Shape(Element::Ruins).size);
            // Drawn as ruins only when no castle is named; with both, the castle wins.
            const bool ruins = r.Has(Element::Ruins) && !r.Has(Element::Castle);
            c.Add({Kind::Castle, static_cast<std::uint8_t>(ruins ? 1 : 0), distance, (height + 45 - kEye) / distance, u, height, half,
                   seed ^ 0xCA57u});
        }
    }
    if (r.Has(Element::Bridge)) {
        const bool overSea = !r.Has(Element::River) && !r.Has(Element::Canyon) && (r.Sea() || r.Has(Element::Lake));
        const float bridgeAngle = overSea ? seaAngle + 0.9f : r.Has(Element::Canyon) ? heroAngle : riverAngle;
        const float d0 = overSea ? 1500 : r.Has(Element::Canyon) ? 240 : 190;
        const float half = overSea ? 2600 : 80;
        const float delta = AngleDiff(angle, bridgeAngle);
        // The bridge is a straight line across the view, so distance and sideways position come
        // from the cosine and tangent instead of an arc. The limit keeps the cosine away from
        // zero: at 80 degrees a bridge 1500 m off is already some 8600 m away.
        if (std::fabs(delta) < 80 * kDeg) {
            const float distance = d0 / std::cos(delta);
            const float u = d0 * std::tan(delta);
            const float deck = overSea ? 55 : r.Has(Element::Canyon) ? 70 : 9;
            const float top = overSea ? deck + 140 : deck + 2;
            if (std::fabs(u) < half && distance < c.seaFrom * 4 + 1e6f) {
                c.Add({Kind::Bridge, static_cast<std::uint8_t>(overSea ? 1 : 0), distance, (top - kEye) / distance, u, deck, half,
                       seed ^ 0xB41Du});
            }
        }
    }

    // --- terrain bands -----------------------------------------------------------------------
    auto addBand = [&](Kind kind, float distance, float topAngle, float maxAngle, float slope, std::uint8_t flags, float across) {
        // A top at or below the ground line at that distance would not be seen. If `place` gave
        // -1, the bound becomes +kEye, which a hill's small top angle would have to exceed. An
        // added band stores its highest top as the bits of a float in the id, so that id is not a
        // hash as it is for trees and buildings.
        if (topAngle <= -kEye / distance) return;
        // terrain: u across (metres), a the top here and id the band's highest top (metres)
        Entry e{kind, flags, distance, std::tan(topAngle), across, kEye + distance * std::tan(topAngle), slope,
                std::bit_cast<std::uint32_t>(kEye + distance * std::tan(maxAngle))};
        c.Add(e);
    };
    const bool mountains = r.Has(Element::Mountains);
    const float mSize = r.Shape(Element::Mountains).size;
    const float snowy = r.Has(Element::SnowGround) || r.Has(Element::Glacier) || r.Has(Element::Ice) ? 1.0f : 0.0f;
    const bool reliefNamed = AnyOf(r, {Element::Mountains, Element::Hills, Element::Canyon, Element::Cliffs, Element::Volcano,
                                       Element::Dunes, Element::City});
    const bool flatSea = r.Sea() && seaOpen > 0.98f && !r.Has(Element::Islands);
    if (!flatSea && ridgeScale > 0) {
        const float slopeAt = SampleProfile(profiles.farRidge, turn + 0.002f) - SampleProfile(profiles.farRidge, turn - 0.002f);
        const float v = SampleProfile(profiles.farRidge, turn);
        // Unnamed relief leaves a low rise on the horizon, lower still when something else shapes
        // it. With mountains of size 1 and no snow, a profile value of 0.5 gives 1 + 7 = 8
        // degrees, about 980 m high at 7000 m.
        float amp = mountains ? (14 + 3 * snowy) * kDeg * mSize : (reliefNamed ? 1.6f : 2.6f) * kDeg;
        float base = mountains ? 1.0f * kDeg : 0.35f * kDeg;
        if (r.Has(Element::City) && !mountains) amp *= 0.5f;
        addBand(Kind::FarRidge, 7000 * r.Shape(Element::Mountains).distance, (base + amp * v) * ridgeScale,
                (base + amp) * ridgeScale, slopeAt * 60, static_cast<std::uint8_t>(mountains ? 1 : 0), 0);
        if (mountains) {
            const float n = SampleProfile(profiles.nearRidge, turn);
            const float slopeN = SampleProfile(profiles.nearRidge, turn + 0.002f) - SampleProfile(profiles.nearRidge, turn - 0.002f);
            const float amp2 = 6.0f * kDeg * mSize;
            addBand(Kind::NearRidge, 2600 * r.Shape(Element::Mountains).distance, (0.3f * kDeg + amp2 * n) * ridgeScale,
                    (0.3f * kDeg + amp2) * ridgeScale, slopeN * 60, 1, 0);
        }
    }
    if (r.Subject(Element::Mountains)) {
        // The range the picture is about: a massif in front that fills a quarter of the circle
        // and rises 20-35 degrees (its height is kept in metres: a distant one stands lower),
        // with foothills at middle distance below it.
        const float delta = std::fabs(AngleDiff(angle, heroAngle));
        const float envelope = Smoothstep(64 * kDeg, 30 * kDeg, delta);
        if (envelope > 0) {
            // The same profile as the far ridge, read 0.41 of a turn further on, so the massif
            // does not repeat the skyline behind it.
            const float v = SampleProfile(profiles.farRidge, turn + 0.41f);
            const float slopeV = SampleProfile(profiles.farRidge, turn + 0.412f) - SampleProfile(profiles.farRidge, turn + 0.408f);
            constexpr float kMassif = 2300;
            const float distance = kMassif * r.Shape(Element::Mountains).distance;
            const float rise = std::min((16 + 20 * v) * kDeg * std::min(mSize, 1.6f), 50 * kDeg);
            // The height is worked out for 2300 m and then seen from the real distance: 26 degrees
            // gives about 1120 m, which at twice the distance shows as some 14 degrees. The last
            // factor brings the flanks down to zero; without it they would end in a wall a quarter
            // as high.
            const float height = kMassif * std::tan(rise) * (0.25f + 0.75f * envelope) * Smoothstep(0.0f, 0.35f, envelope);
            const float peak = kMassif * std::tan(std::min(32 * kDeg * std::min(mSize, 1.6f), 50 * kDeg));
            // across water it rises from the far shore's sea: the range stands whatever lies before it
            addBand(Kind::NearRidge, distance, std::atan((height - kEye) / distance),
                    std::atan((peak - kEye) / distance), slopeV * 30, 1, 0);
        }
        const float feet = Smoothstep(85 * kDeg, 35 * kDeg, delta);
        if (feet > 0 && land > 0.2f) {
            // Three whole rounds of the profile per turn, so the foothills still meet at the seam.
            const float f = SampleProfile(profiles.hills, turn * 3 + 0.11f);
            const float slopeF = SampleProfile(profiles.hills, turn * 3 + 0.116f) - SampleProfile(profiles.hills, turn * 3 + 0.104f);
            const float distance = place(800 * r.Shape(Element::Mountains).distance, angle);
            if (distance > 0) {
                addBand(Kind::Hills, distance, (0.5f * kDeg + 6.5f * kDeg * f * feet) * Smoothstep(0.2f, 0.6f, land),
                        7 * kDeg, slopeF * 20, static_cast<std::uint8_t>(r.rocky ? 1 : 0), 0);
            }
        }
    }
    if (r.pass && land > 0.2f) {
        // A pass: slopes rise close on both sides, the way ahead and behind stays open.
        for (float side : {-1.0f, 1.0f}) {
            const float delta = std::fabs(AngleDiff(angle, heroAngle + side * kPi / 2));
            // The slopes stand at right angles to the landmark's direction and end 78 degrees from
            // their middles, which leaves 12 degrees open on each side of the way ahead and
            // behind.
            const float envelope = Smoothstep(78 * kDeg, 22 * kDeg, delta);
            if (envelope <= 0) continue;
            const float v = SampleProfile(profiles.canyon, turn * 1.5f + (side > 0 ? 0.21f : 0.63f));
            const float rise = (22 + 12 * v) * kDeg * std::sqrt(envelope);
            const float distance = 320 + 200 * (1 - envelope);
            addBand(Kind::NearRidge, distance, rise, 34 * kDeg, (v - 0.5f) * side * 4, 1, 0);
        }
    }
    if (r.Has(Element::Hills) && land > 0.2f) {
        const float v = SampleProfile(profiles.hills, turn);
        const float slope = SampleProfile(profiles.hills, turn + 0.003f) - SampleProfile(profiles.hills, turn - 0.003f);
        const float amp = 4.5f * kDeg * r.Shape(Element::Hills).size;
        addBand(Kind::Hills, place(1100, angle), (0.4f * kDeg + amp * v) * Smoothstep(0.2f, 0.6f, land), (0.4f * kDeg + amp), slope * 40, 0, 0);
    }
    if (r.Has(Element::Dunes) && land > 0.2f) {
        // Squaring flattens the troughs and leaves narrow crests: at size 1, 0.5 gives about 1.2
        // degrees and 1 gives 3.8.
        const float h = SampleProfile(profiles.dunes, turn);
        const float slope = (SampleProfile(profiles.dunes, turn + 0.002f) - h) * 40;
        addBand(Kind::Dunes, 650, (0.3f + 3.5f * h * h) * kDeg * r.Shape(Element::Dunes).size * Smoothstep(0.2f, 0.6f, land),
                3.8f * kDeg, slope, 0, 0);
    }
    if (r.Has(Element::Canyon)) {
        const float off = std::fabs(AngleDiff(angle, heroAngle));
        // The walls are missing within 14 degrees of the landmark and beyond 168, so the canyon
        // stays open ahead and behind.
        const float open = Smoothstep(14 * kDeg, 32 * kDeg, off) * Smoothstep(168 * kDeg, 150 * kDeg, off);
        const float v = SampleProfile(profiles.canyon, turn);
        // mesas: flat tops and steep risers
        const float steps = 3.0f;
        const float q = std::floor(v * steps), f = v * steps - q;
        // Each of the three steps is level for three quarters of its width and then rises quickly:
        // a value of 0.5 stays at 1/3, 0.65 has already reached 2/3.
        const float stepped = (q + Smoothstep(0.75f, 0.95f, f)) / steps;
        const float low = r.Subject(Element::Canyon) ? 16.0f : 5.0f, riser = r.Subject(Element::Canyon) ? 14.0f : 20.0f;
        const float height = (low + riser * stepped) * kDeg * r.Shape(Element::Canyon).size * open;
        addBand(Kind::Canyon, (300 + 500 * (1 - open)) * r.Shape(Element::Canyon).distance, height, 32 * kDeg, (v - SampleProfile(profiles.canyon, turn - 0.003f)) * 60, 0, 0);
    }
    if (r.Has(Element::Cliffs) && land > 0.1f) {
        // The sign is kept, unlike in the other bands, because the band also stores its sideways
        // metres from the cliffs' middle.
        const float delta = AngleDiff(angle, heroAngle);
        const float window = Smoothstep(70 * kDeg, 45 * kDeg, std::fabs(delta));
        if (window > 0) {
            const bool falls = r.Has(Element::Waterfall);
            const bool framed = r.Subject(Element::Cliffs) || r.Subject(Element::Waterfall);
            const float distance = (falls ? 380.0f : framed ? 520.0f : 650.0f) * r.Shape(Element::Cliffs).distance;
            const float v = SampleProfile(profiles.canyon, turn * 0.5f + 0.25f);
            const float base = framed ? 17.0f : falls ? 14.0f : 8.0f;
            const float height = (base + 6 * v) * kDeg * r.Shape(Element::Cliffs).size * std::sqrt(window);
            addBand(Kind::Cliffs, distance, height, (base + 6) * kDeg, 0, static_cast<std::uint8_t>(falls ? 1 : 0), delta * distance);
        }
    }
    if (r.Has(Element::Volcano)) {
        const float delta = std::fabs(AngleDiff(angle, heroAngle));
        const bool framed = r.Subject(Element::Volcano);
        const float width = (framed ? 26 : 15) * kDeg * r.Shape(Element::Volcano).size;
        const float distance = (framed ? 3600.0f : 5200.0f) * r.Shape(Element::Volcano).distance;
        if (delta < width) {
            // its height is kept in metres, so a distant volcano stands lower
            const float peak = std::atan(std::tan((framed ? 18.0f : 9.0f) * kDeg * r.Shape(Element::Volcano).size) *
                                         (framed ? 3600.0f : 5200.0f) / distance);
            const float x = delta / width;
            // The power below 1 makes a cone that steepens towards the summit, reaching zero at
            // the edge of its width.
            float top = peak * (1 - std::pow(x, 0.65f));
            const float crater = 1.1f * kDeg;
            // Inside 1.1 degrees the summit is replaced by a bowl that starts at the rim's height
            // and dips 0.25 degrees in the middle. At the rim both formulas agree, so there is no
            // step.
            if (delta < crater) top = peak * (1 - std::pow(crater / width, 0.65f)) - 0.25f * kDeg * (1 - (delta / crater) * (delta / crater));
            addBand(Kind::Volcano, distance, top, peak, AngleDiff(angle, heroAngle) > 0 ? -1.0f : 1.0f, 0,
                    AngleDiff(angle, heroAngle) * distance);
        }
    }
    if (r.Has(Element::Islands) || (r.Has(Element::Ice) && r.Sea())) {
        if (seaOpen > 0.3f) {
            // as the subject, the nearest island (or berg) stands in front, near enough to read
            const bool framed = r.Subject(Element::Islands) || r.Subject(Element::Ice);
            const float v = SampleProfile(profiles.cover, turn * 3 + 0.5f);
            // Only profile values above 0.58 rise from the sea, which leaves open water between
            // the islands.
            float hump = Smoothstep(0.58f, 0.9f, v);
            float distance = 3800;
            if (framed) {
                const float delta = std::fabs(AngleDiff(angle, heroAngle));
                const float front = Smoothstep(16 * kDeg, 4 * kDeg, delta) * (0.75f + 0.25f * v);
                // The framed island comes nearer only where it is the taller of the two; elsewhere
                // the distant ones keep their place.
                if (front > hump) distance = 1300;
                hump = std::max(hump, front);
            }
            distance *= r.Shape(r.Has(Element::Islands) ? Element::Islands : Element::Ice).distance;
            if (hump > 0) {
                const float icy = r.Has(Element::Ice) ? 1.0f : 0.0f;
                // The near island needs a larger angle for a similar height: 5.4 degrees at 1300 m
                // is about 124 m, 1.7 degrees at 3800 m about 113 m. The test uses the distance
                // after the recipe's factor.
                const float rise = (r.Has(Element::Ice) ? 1.3f : 1.7f) * kDeg * (distance < 2000 ? 3.2f : 1.0f);
                addBand(Kind::Island, distance, rise * std::sqrt(hump) * seaOpen, rise, 0, static_cast<std::uint8_t>(icy), 0);
            }
        }
    }
    return c;
}

}  // namespace service::painter
