// Terrain that stands along the horizon at one distance per band: far and near mountain ridges
// with rock, snow and green lower slopes, rolling hills, dunes, canyon walls with their strata,
// cliffs with a waterfall, islands or icebergs, and a volcano with lava. Textures are gradient
// noise on the band's own surface, filtered by the pixel's footprint, so the rock/snow and
// rock/ground transitions stay smooth at any width; a band's foot fades into the ground it
// stands on instead of ending in a hard line.

#include <bit>
#include <cmath>

#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"

namespace service::painter {
namespace {

Rgb LandTone(const SceneRecipe& r) {
    if (r.Has(Element::SnowGround) || r.Has(Element::Ice) || r.Has(Element::Glacier)) return {0.62f, 0.66f, 0.74f};
    if (r.Has(Element::Dunes) || r.Has(Element::Canyon)) return {0.45f, 0.28f, 0.13f};
    if (r.Has(Element::City)) return {0.07f, 0.07f, 0.075f};
    if (r.Has(Element::Fields)) return {0.2f, 0.19f, 0.06f};
    return {0.05f, 0.1f, 0.03f};
}

}  // namespace

bool Scene::ShadeTerrain(const Entry& e, float, float h, V3 d, const Column& c, Hit& hit) const {
    hit.distance = e.distance;
    hit.open = 0;
    if (!wantColour) return true;
    const float D = e.distance;
    const float sx = std::sin(c.angle), sz = std::cos(c.angle);
    const float footprint = D * pixelAngle;
    // the point on the band's surface, in metres: noise there has no seam and no stretch
    const float px = sx * D, pz = sz * D;
    const float top = std::max(e.a, 1.0f);
    const float most = std::max(std::bit_cast<float>(e.id), top);
    const float rel = h / most, relTop = h / top;
    const SceneRecipe& r = recipe;
    const bool snowy = r.Has(Element::SnowGround) || r.Has(Element::Glacier) || r.Has(Element::Ice);
    const bool desert = r.Has(Element::Dunes) || r.Has(Element::Canyon);
    Rgb colour;
    float facing = 0.5f;
    switch (e.kind) {
    case Kind::FarRidge:
    case Kind::NearRidge: {
        const float scale = e.kind == Kind::FarRidge ? 260.0f : 120.0f;
        const float n = Fbm3(px / scale, h / scale, pz / scale, 5, footprint / scale, seed ^ 0x40u);
        const float gully = Fbm3(px / (scale * 0.35f), h / (scale * 1.4f), pz / (scale * 0.35f), 3,
                                 footprint / (scale * 0.35f), seed ^ 0x41u);
        const bool rocky = (e.flags & 1) != 0;
        Rgb rock = Mix(Rgb{0.09f, 0.08f, 0.07f}, Rgb{0.22f, 0.2f, 0.18f}, n);
        if (desert) rock = Mix(Rgb{0.3f, 0.14f, 0.06f}, Rgb{0.45f, 0.24f, 0.1f}, n);
        if (!rocky) rock = Mix(Rgb{0.05f, 0.09f, 0.04f}, Rgb{0.1f, 0.14f, 0.06f}, n);
        if (!desert && !snowy) {
            float low = 1 - Smoothstep(0.25f, 0.6f, relTop + (n - 0.5f) * 0.25f);
            rock = Mix(rock, Rgb{0.04f, 0.08f, 0.03f} * (0.7f + 0.6f * n), low * 0.8f);
        }
        if (rocky && !desert) {
            float line = snowy ? 0.22f : 0.6f;
            float snow = Smoothstep(line - 0.15f, line + 0.15f, rel + (n - 0.5f) * 0.35f + (gully - 0.5f) * 0.2f);
            // in a snowy land the snow lies on the lowest slopes too, with rock showing through
            if (snowy) snow = std::max(snow, (1 - Smoothstep(0.02f, 0.2f, rel)) * Smoothstep(0.25f, 0.6f, n + 0.2f));
            Rgb white = r.Has(Element::Glacier) ? Rgb{0.7f, 0.8f, 0.92f} : Rgb{0.8f, 0.83f, 0.88f};
            rock = Mix(rock, white, snow);
        }
        // The slope that lights a face is read from the ridge line over a span that widens
        // further below the crest, so the crest's sharp turns do not run down the whole
        // mountain as bright and dark stripes; gullies break up the faces.
        const Profile& profile = e.kind == Kind::FarRidge ? profiles.farRidge : profiles.nearRidge;
        const float below = std::max(std::atan(e.topT) - std::atan((h - kEye) / D), 0.0f) / kTwoPi;
        const float span = 0.004f + below * 1.5f;
        const float slope = (SampleProfile(profile, c.turn + span) - SampleProfile(profile, c.turn - span)) * 6 * (0.004f / span);
        const float side = slope * 6 + (gully - 0.5f) * 1.2f;
        facing = Facing(std::clamp(side, -1.0f, 1.0f), c);
        colour = rock;
        break;
    }
    case Kind::Hills: {
        const float n = Fbm3(px / 140, h / 60, pz / 140, 4, footprint / 140, seed ^ 0x42u);
        colour = Mix(Rgb{0.04f, 0.1f, 0.03f}, Rgb{0.12f, 0.2f, 0.05f}, n);
        if (r.Has(Element::Fields)) {
            const float patch = Smooth3(px / 120, h / 25, pz / 120, seed ^ 0x43u);
            colour = Mix(colour, Rgb{0.4f, 0.32f, 0.08f}, Smoothstep(0.5f, 0.6f, patch) * 0.8f);
        }
        if (snowy) colour = Mix(Rgb{0.62f, 0.66f, 0.74f}, Rgb{0.8f, 0.83f, 0.88f}, n);
        if (r.autumn) colour = Mix(colour, Rgb{0.3f, 0.12f, 0.03f}, 0.5f * n);
        facing = Facing(std::clamp(e.b * 3, -1.0f, 1.0f), c) + 0.15f * (relTop - 0.5f);
        break;
    }
    case Kind::Dunes: {
        const float ripple = Fbm3(px / 30, h / 3, pz / 30, 3, footprint / 30, seed ^ 0xD0u);
        colour = Mix(Rgb{0.45f, 0.26f, 0.1f}, Rgb{0.64f, 0.42f, 0.19f}, ripple);
        facing = Facing(std::clamp(e.b, -1.0f, 1.0f), c);
        break;
    }
    case Kind::Canyon:
    case Kind::Cliffs: {
        const float n = Fbm3(px / 50, h / 50, pz / 50, 4, footprint / 50, seed ^ 0x44u);
        const bool red = desert || e.kind == Kind::Canyon;
        const float strata = h / 9 + (n - 0.5f) * 2.2f;
        const float k = 0.5f + 0.5f * std::sin(strata * kTwoPi);
        colour = red ? Mix(Rgb{0.32f, 0.1f, 0.04f}, Rgb{0.62f, 0.36f, 0.18f}, k * 0.8f + n * 0.2f)
                     : Mix(Rgb{0.13f, 0.12f, 0.11f}, Rgb{0.3f, 0.28f, 0.25f}, n * 0.7f + k * 0.3f);
        if (!red && !snowy) colour = Mix(colour, Rgb{0.05f, 0.1f, 0.03f}, Smoothstep(0.82f, 0.98f, relTop) * 0.8f);
        if (snowy) colour = Mix(colour, Rgb{0.8f, 0.83f, 0.88f}, Smoothstep(0.85f, 0.99f, relTop));
        facing = Facing(std::clamp(e.b + (n - 0.5f) * 2, -1.0f, 1.0f), c);
        if ((e.flags & 1) != 0) {
            // the waterfall: falling streaks down the face and spray at the foot
            const float wobble = (Smooth3(h / 30, 0.5f, 0.5f, seed ^ 0x45u) - 0.5f) * 6;
            const float across = std::fabs(e.u + wobble);
            const float width = 16 * r.Shape(Element::Waterfall).size;
            if (across < width + footprint) {
                const float streak = Fbm3(e.u / 2.5f, h / 45, 0.5f, 4, footprint / 2.5f, seed ^ 0x46u);
                const float cover = Smoothstep(width + footprint, width - 2, across);
                Rgb water = Mix(Rgb{0.45f, 0.55f, 0.6f}, Rgb{0.95f, 0.97f, 1.0f}, Smoothstep(0.35f, 0.7f, streak));
                colour = Mix(colour, water, cover);
                facing = Mix(Rgb{facing, 0, 0}, Rgb{0.9f, 0, 0}, cover).r;
            }
            const float spray = std::exp(-std::fabs(e.u) / (width * 2.5f)) * (1 - Smoothstep(0.0f, 40.0f, h));
            colour = Mix(colour, Rgb{0.85f, 0.88f, 0.92f}, spray * 0.8f);
        }
        break;
    }
    case Kind::Island: {
        const float n = Fbm3(px / 120, h / 30, pz / 120, 4, footprint / 120, seed ^ 0x47u);
        if ((e.flags & 1) != 0) {
            colour = Mix(Rgb{0.55f, 0.68f, 0.8f}, Rgb{0.85f, 0.9f, 0.95f}, n);
        } else {
            colour = Mix(Rgb{0.03f, 0.08f, 0.03f}, Rgb{0.08f, 0.14f, 0.05f}, n);
            colour = Mix(colour, Rgb{0.6f, 0.5f, 0.32f}, 1 - Smoothstep(2.0f, 6.0f, h));
        }
        facing = Facing((n - 0.5f) * 2, c);
        break;
    }
    case Kind::Volcano: {
        const float n = Fbm3(px / 90, h / 90, pz / 90, 5, footprint / 90, seed ^ 0x48u);
        colour = Mix(Rgb{0.04f, 0.035f, 0.035f}, Rgb{0.13f, 0.11f, 0.1f}, n);
        facing = Facing(e.b, c);
        Rgb lit = colour * Light(facing);
        // lava runs down from the crater in glowing threads
        const float flow = Smooth3(e.u / 70, h / 500, 0.5f, seed ^ 0x49u);
        const float thread = Smoothstep(0.9f, 0.99f, 1 - std::fabs(flow * 2 - 1)) * Smoothstep(0.35f, 0.8f, relTop);
        const float rim = Smoothstep(0.96f, 1.0f, relTop);
        const float glow = NightLike() ? 3.0f : 1.4f;
        lit = lit + Rgb{1.0f, 0.28f, 0.04f} * ((thread * 0.8f + rim) * glow);
        hit.colour = Haze(lit, D * 0.8f);
        return true;
    }
    default:
        colour = {0.1f, 0.1f, 0.1f};
        break;
    }
    Rgb lit = colour * Light(Clamp01(facing));
    // the foot fades into the ground the band stands on
    const float foot = 1 - Smoothstep(0.0f, std::max(most * 0.3f, footprint * 4), h);
    if (foot > 0) lit = Mix(lit, LandTone(r) * Light(Clamp01(pal.sunDir.y * 1.5f + 0.2f)), foot * 0.7f);
    hit.colour = Haze(lit, D);
    (void)d;
    return true;
}

}  // namespace service::painter
