// The sky of a painting: its gradient and light for the time of day and the weather, the sun or
// the moon in its phase, clouds, the Milky Way, aurora, rainbow, nebulae and planets, a
// volcano's plume and lightning. Every feature is a function of the view direction alone, so the
// sky has no seam and does not pinch at the zenith.

#include <cmath>

#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"
#include "service/sky_cloud_map.hpp"

namespace service::painter {
namespace {

// Each channel is a clamped ramp or tent over x. The extra red term, gone by x = 0.25, turns the
// blue end violet: x = 0 gives (0.35, 0, 1), x = 0.55 is mostly green at (0.48, 1, 0) and x = 1
// gives (1, 0, 0).
Rgb Spectrum(float x) {  // 0 violet .. 1 red
    x = Clamp01(x);
    return {Clamp01(1.6f * x - 0.4f) + 0.35f * Clamp01(1 - 4 * x), Clamp01(1.4f - std::fabs(x - 0.55f) * 3.2f),
            Clamp01(1.2f - 2.4f * x)};
}

// The angle of the light above the horizon in radians. At night it places the moon, which uses the
// same palette fields as the sun; at dusk it is negative, so the disc lies below the horizon.
float SunElevation(TimeOfDay time) {
    switch (time) {
    case TimeOfDay::Noon: return 62 * kDeg;
    case TimeOfDay::Morning: return 22 * kDeg;
    case TimeOfDay::GoldenHour: return 9 * kDeg;
    case TimeOfDay::Sunset:
    case TimeOfDay::Sunrise: return 2.5f * kDeg;
    case TimeOfDay::Dusk: return -5 * kDeg;
    case TimeOfDay::Night: return 30 * kDeg;
    case TimeOfDay::Day: break;
    }
    return 40 * kDeg;
}

}  // namespace

// Builds the palette in layers: base colours for the time of day, then overcast, then the recipe's
// tints, and last the fog, which is mixed from the finished horizon and zenith. A change to the
// horizon or zenith made after the fog is set would leave distant land fading to a different
// colour than the sky behind it.
Palette MakePalette(const SceneRecipe& recipe, std::uint32_t seed) {
    Palette p{};
    float elevation = SunElevation(recipe.time);
    // The bow's outer edge is 42.6 degrees from the point opposite the sun, and that point is as
    // far below the horizon as the sun is above it. At 40 degrees only 2.6 degrees of bow would
    // rise into view; at 13 it reaches 29.6.
    if (recipe.Has(Element::Rainbow) && elevation > 20 * kDeg) elevation = 13 * kDeg;  // a bow needs a low sun
    switch (recipe.time) {
    case TimeOfDay::Day:
    case TimeOfDay::Noon:
    case TimeOfDay::Morning:
        p.zenith = recipe.time == TimeOfDay::Noon ? Rgb{0.04f, 0.16f, 0.6f} : Rgb{0.06f, 0.2f, 0.62f};
        p.horizon = {0.55f, 0.72f, 0.92f};
        p.sunColour = {1.0f, 0.95f, 0.85f};
        p.sunGlow = {0.9f, 0.85f, 0.7f};
        p.ambient = {0.35f, 0.42f, 0.55f};
        p.cloudLit = {1.25f, 1.22f, 1.18f};
        p.cloudShadow = {0.45f, 0.5f, 0.6f};
        p.sunRadius = 1.2f * kDeg;
        p.sunIntensity = 30;
        p.sunLight = 1.0f;
        break;
    case TimeOfDay::GoldenHour:
        p.zenith = {0.07f, 0.17f, 0.48f};
        p.horizon = {1.0f, 0.7f, 0.4f};
        p.sunColour = {1.0f, 0.72f, 0.38f};
        p.sunGlow = {1.0f, 0.62f, 0.25f};
        p.ambient = {0.3f, 0.28f, 0.32f};
        p.cloudLit = {1.35f, 0.95f, 0.55f};
        p.cloudShadow = {0.35f, 0.3f, 0.38f};
        p.sunRadius = 1.3f * kDeg;
        p.sunIntensity = 28;
        p.sunLight = 0.95f;
        break;
    case TimeOfDay::Sunset:
    case TimeOfDay::Sunrise: {
        bool dawn = recipe.time == TimeOfDay::Sunrise;
        p.zenith = dawn ? Rgb{0.1f, 0.16f, 0.42f} : Rgb{0.035f, 0.07f, 0.26f};
        p.horizon = dawn ? Rgb{1.0f, 0.55f, 0.45f} : Rgb{1.0f, 0.32f, 0.08f};
        p.sunColour = {1.0f, 0.55f, 0.22f};
        p.sunGlow = dawn ? Rgb{1.0f, 0.6f, 0.4f} : Rgb{1.0f, 0.45f, 0.12f};
        p.ambient = {0.32f, 0.24f, 0.3f};
        p.cloudLit = dawn ? Rgb{1.2f, 0.7f, 0.6f} : Rgb{1.3f, 0.55f, 0.25f};
        p.cloudShadow = {0.22f, 0.12f, 0.22f};
        p.sunRadius = 1.5f * kDeg;
        p.sunIntensity = 25;
        p.sunLight = 0.7f;
        break;
    }
    case TimeOfDay::Dusk:
        p.zenith = {0.012f, 0.025f, 0.1f};
        p.horizon = {0.55f, 0.22f, 0.2f};
        p.sunColour = {0.6f, 0.3f, 0.3f};
        p.sunGlow = {0.7f, 0.3f, 0.2f};
        p.ambient = {0.2f, 0.17f, 0.26f};
        p.cloudLit = {0.45f, 0.22f, 0.25f};
        p.cloudShadow = {0.04f, 0.04f, 0.08f};
        p.sunRadius = 1.5f * kDeg;
        p.sunIntensity = 0;
        p.sunLight = 0.2f;
        break;
    case TimeOfDay::Night:
        p.moon = true;
        p.zenith = {0.004f, 0.007f, 0.025f};
        p.horizon = {0.025f, 0.04f, 0.08f};
        p.sunColour = {0.55f, 0.6f, 0.75f};  // moonlight
        p.sunGlow = {0.12f, 0.14f, 0.2f};
        p.ambient = {0.03f, 0.04f, 0.07f};
        p.cloudLit = {0.07f, 0.08f, 0.11f};
        p.cloudShadow = {0.015f, 0.018f, 0.03f};
        p.sunRadius = 1.8f * kDeg;
        p.sunIntensity = 4;
        // Moonlight weakens with the phase: 0 is a full moon and gives 0.3, 1 is a new moon and
        // gives 0.06.
        p.sunLight = 0.3f * (1 - 0.8f * recipe.moonPhase);
        break;
    }
    // clouds over the whole sky grey the light and the sky
    const float grey = Smoothstep(0.7f, 0.97f, recipe.cloudCover) * (recipe.clouds ? 1.0f : 0.0f);
    // Grey is 0 up to a cloud cover of 0.7 and 1 from 0.97. At full grey the direct light keeps 35
    // percent of its strength and the disc 10 percent.
    if (grey > 0) {
        const float dark = recipe.Has(Element::Storm) ? 0.45f : 1.0f;
        // Taken from the horizon's brightness before the horizon itself is greyed, so every mix
        // below uses one overcast tone that follows the time of day.
        Rgb overcast = Rgb{0.5f, 0.53f, 0.58f} * (Luma(p.horizon) * 0.9f + 0.05f) * dark;
        p.horizon = Mix(p.horizon, overcast * 1.2f, grey * 0.8f);
        p.zenith = Mix(p.zenith, overcast, grey * 0.85f);
        p.cloudLit = Mix(p.cloudLit, overcast * 1.6f, grey * 0.7f);
        p.cloudShadow = Mix(p.cloudShadow, overcast * 0.7f, grey * 0.6f);
        p.sunLight *= 1 - 0.65f * grey;
        p.ambient = Mix(p.ambient, overcast * 1.1f, grey * 0.5f);
        p.sunIntensity *= 1 - 0.9f * grey;
    }
    if (recipe.hasColourWord) {
        // The word's colour is scaled by the brightness of what it tints, so a night stays dark
        // and a day bright. The floor keeps some of the hue when the sky is nearly black.
        p.horizon = Mix(p.horizon, recipe.colourWord * std::max(Luma(p.horizon) * 1.6f, 0.03f), 0.45f);
        p.zenith = Mix(p.zenith, recipe.colourWord * std::max(Luma(p.zenith) * 1.4f, 0.01f), 0.3f);
        p.cloudLit = Mix(p.cloudLit, recipe.colourWord * Luma(p.cloudLit) * 1.4f, 0.3f);
    }
    if (recipe.hasUnknownTint) {
        // words the painter cannot draw still colour the air and the light a little
        Rgb t = recipe.unknownTint;
        p.horizon = Mix(p.horizon, t * std::max(Luma(p.horizon) * 1.5f, 0.02f), 0.16f);
        p.zenith = Mix(p.zenith, t * std::max(Luma(p.zenith) * 1.3f, 0.006f), 0.12f);
        p.ambient = Mix(p.ambient, t * Luma(p.ambient) * 1.4f, 0.12f);
    }
    if (recipe.hasControlTint) {
        // Dividing by the tint's own brightness makes the multiplications below shift hue more
        // than exposure: a mid grey of 0.5 becomes (1, 1, 1) and changes nothing. The floor of
        // 0.05 limits the gain to 20 for very dark tints.
        Rgb tint = recipe.controlTint * (1.0f / std::max(Luma(recipe.controlTint), 0.05f));
        p.horizon = Mix(p.horizon, p.horizon * tint, 0.35f);
        p.ambient = Mix(p.ambient, p.ambient * tint, 0.35f);
    }
    // distant land fades towards the air's own colour: the bright horizon by day, a dimmer
    // blend of horizon and zenith when the light is low, so far ridges stay silhouettes
    const bool lowLight = recipe.time != TimeOfDay::Day && recipe.time != TimeOfDay::Noon && recipe.time != TimeOfDay::Morning;
    p.fog = lowLight ? Mix(p.horizon, p.zenith, 0.45f) * 0.7f : p.horizon * 0.9f;
    p.hazeRange = recipe.time == TimeOfDay::Night ? 30000.0f : 9000.0f;
    if (recipe.Has(Element::Fog)) {
        // Density divides, so it must not be zero: density 1 gives 650 metres and density 2 gives
        // 325. Fog is tested first and so wins over the range for rain and snowfall.
        p.hazeRange = 650.0f / recipe.Shape(Element::Fog).density;
        p.fog = Mix(p.horizon, Rgb{0.6f, 0.62f, 0.66f} * (Luma(p.horizon) + 0.02f), 0.5f);
    } else if (recipe.Has(Element::Rain) || recipe.Has(Element::Snowfall)) {
        p.hazeRange = 3500;
    }
    // The arguments besides the seed are constants, so one seed always puts the sun at the same
    // angle, in the range from -pi to pi.
    const float angle = painter::Hash01(1, 2, 3, seed) * kTwoPi - kPi;
    // A unit vector by construction, which Sky relies on when it reads dot products as cosines.
    // Angle 0 looks along z and grows towards x, matching atan2(x, z) in Column.
    p.sunDir = {std::cos(elevation) * std::sin(angle), std::sin(elevation), std::cos(elevation) * std::cos(angle)};
    p.sunCosRadius = std::cos(p.sunRadius);
    p.sunAngle = angle;
    return p;
}

// The horizon's share is (1 - y) to the fourth power, so it stays low: all horizon at y = 0, but
// only about 6 percent at y = 0.5, which is 30 degrees up. Directions below the horizon are
// clamped to y = 0.
Rgb Scene::SkyGradient(V3 d) const {
    float y = std::max(d.y, 0.0f);
    float oneMinus = 1 - y, t2 = oneMinus * oneMinus;
    float t = t2 * t2;
    Rgb c = Mix(pal.zenith, pal.horizon, t);
    float around = std::max(Dot(d, pal.sunDir), 0.0f);
    // the low glow around the sun, strongest along the horizon
    float a2 = around * around;
    // The fifth power of the cosine to the sun times the cube of (1 - y), so the glow needs both
    // nearness to the sun and a low view.
    float glow = a2 * a2 * around * t2 * oneMinus;
    bool day = recipe.time == TimeOfDay::Day || recipe.time == TimeOfDay::Noon || recipe.time == TimeOfDay::Morning;
    c = c + pal.sunGlow * (glow * (day ? 0.25f : 0.9f));
    if (!ground && d.y < 0) c = pal.zenith;  // out in space the sky goes on below
    return c;
}

// Paints from back to front, so the order of the blocks decides what covers what. Light such as
// the aurora, the bow and the bolt is added to the colour, while the planet's disc, the sun,
// smoke, clouds and fog are mixed over it and also reduce `visible`. The direction must have unit
// length.
Rgb Scene::Sky(V3 d, float* open) const {
    Rgb c = SkyGradient(d);
    // Without ground the gradient is dropped for a near black, and the layers below add to that.
    if (!ground) c = Rgb{0.002f, 0.003f, 0.008f};
    const float toSun = Dot(d, pal.sunDir);
    const float night = NightLike() ? 1.0f : 0.0f;
    float visible = ground ? Smoothstep(0.0f, 0.1f, d.y) : 1.0f;  // stars sink into the air at the horizon

    if (night > 0 || !ground) {
        // the Milky Way: a band of glow with dark dust along a great circle
        float strength = recipe.Has(Element::MilkyWay) ? 0.05f : recipe.Has(Element::Stars) ? 0.02f : 0.008f;
        if (!ground) strength = 0.04f;
        if (recipe.time == TimeOfDay::Dusk) strength *= 0.3f;
        // The sine of the angle from the band's great circle: 0 on the circle, 1 or -1 at its
        // poles.
        float b = Dot(d, galaxyPole);
        float band = std::exp(-(b * b) / (0.17f * 0.17f));
        // Past about 0.365, some 21 degrees from the circle, the glow is under 1 percent, so the
        // noise is not computed.
        if (band > 0.01f) {
            // The pixel size is multiplied by the same 5 as the direction, because Fbm3 expects
            // its footprint in the units of its coordinates. The other calls pair their scales the
            // same way.
            float cloud = Fbm3(d.x * 5, d.y * 5, d.z * 5, 4, pixelAngle * 5, seed ^ 0x6A1u);
            float lane = Smooth3(d.x * 11, d.y * 11, d.z * 11, seed ^ 0x6A2u);
            float dust = 1 - 0.8f * std::exp(-((b - 0.02f) * (b - 0.02f)) / (0.04f * 0.04f)) * Smoothstep(0.35f, 0.7f, lane);
            float glow = band * (0.4f + cloud * 1.2f) * dust * strength;
            c = c + Rgb{0.9f, 0.85f, 1.0f} * glow;
        }
    }
    // Space gets nebulae even when the recipe names none, unless it asks for planets.
    if (recipe.Has(Element::Nebula) || (!ground && !recipe.Has(Element::Planets))) {
        // Fbm3 centres on 0.5, so the thresholds just above that leave separate patches of colour
        // instead of an even veil.
        float n1 = Fbm3(d.x * 2.2f + 3, d.y * 2.2f, d.z * 2.2f, 5, pixelAngle * 2.2f, seed ^ 0x7E1u);
        float n2 = Fbm3(d.x * 3.1f, d.y * 3.1f - 5, d.z * 3.1f, 5, pixelAngle * 3.1f, seed ^ 0x7E2u);
        float k = ground ? 0.6f : 1.0f;
        c = c + Rgb{0.9f, 0.15f, 0.6f} * (Smoothstep(0.52f, 0.85f, n1) * 0.22f * k) +
            Rgb{0.1f, 0.55f, 0.75f} * (Smoothstep(0.55f, 0.88f, n2) * 0.16f * k);
    }
    if (recipe.Has(Element::Aurora) && d.y > 0) {
        float e = std::asin(std::min(d.y, 1.0f));
        float angle = std::atan2(d.x, d.z);
        // Smoothstep with its edges swapped falls instead of rising: 1 up to 55 degrees from the
        // aurora's centre, 0.5 at 85 and 0 from 115. Other fades below use the same form.
        float window = Smoothstep(115 * kDeg, 55 * kDeg, std::fabs(AngleDiff(angle, auroraAngle)));
        if (window > 0) {
            float ca = std::cos(angle), sa = std::sin(angle);
            // The noise is read on a circle through the cosine and sine, and the wave repeats a
            // whole 5 times per turn, so the lower edge meets itself where the angle jumps from pi
            // to -pi.
            float base = (11 + 9 * Smooth3(ca * 2.5f, sa * 2.5f, 0.5f, seed ^ 0xA01u)) * kDeg +
                         4 * kDeg * std::sin(angle * 5 + 6 * Smooth3(ca * 4, sa * 4, 1.5f, seed ^ 0xA02u));
            float above = e - base;
            if (above > -2 * kDeg) {
                // The lower edge sharpens over about 2 degrees, then the light dies away upwards,
                // to about 37 percent at 13 degrees above the base.
                float curtain = Smoothstep(-1.5f * kDeg, 0.8f * kDeg, above) * std::exp(-std::max(above, 0.0f) / (13 * kDeg));
                // The noise runs at 70 around the horizon but only 4 in elevation, which stretches
                // it into upright rays.
                float rays = 0.35f + 0.65f * Smoothstep(0.3f, 0.8f, Smooth3(ca * 70, sa * 70, e * 4, seed ^ 0xA03u));
                float high = Clamp01(above / (22 * kDeg));
                Rgb colour = Mix(Rgb{0.12f, 1.0f, 0.45f}, Rgb{0.65f, 0.2f, 0.85f}, high);
                c = c + colour * (curtain * rays * window * 0.32f * Smoothstep(0.0f, 0.05f, d.y));
            }
        }
    }
    if (recipe.Has(Element::Planets) && recipe.sunOrMoon) {
        // a ringed giant and a small grey moon
        const float radius = ground ? 12 * kDeg : 24 * kDeg;
        const float toPlanet = Dot(d, planetDir);
        // Besides saving work, this drops the opposite half of the sky, where x and y would take
        // the same values and draw a second planet.
        if (toPlanet > std::cos(radius * 2.3f)) {
            // The planet must not stand straight overhead: the cross product would be zero and
            // Normalize would divide by zero.
            V3 right = Normalize(Cross({0, 1, 0}, planetDir));
            V3 up = Cross(planetDir, right);
            float sr = std::sin(radius);
            // Coordinates across the disc with the rim at 1, so the ring's radii are in units of
            // the planet's radius.
            float x = Dot(d, right) / sr, y = Dot(d, up) / sr;
            // the ring plane is tilted: a flattened ellipse, hidden behind the disc at the back
            float tilt = 0.28f, ct = 0.93f, st = 0.36f;
            float rx = x * ct + y * st, ry = -x * st + y * ct;
            // Dividing by the tilt undoes the flattening, so equal values lie on one ellipse: ry =
            // 0.5 with rx = 0 already counts as a radius of about 1.79.
            float ring = std::sqrt(rx * rx + (ry / tilt) * (ry / tilt));
            float r2 = x * x + y * y;
            bool behind = ry > 0 && r2 < 1;
            if (r2 < 1) {
                float z = std::sqrt(1 - r2);
                V3 n{x, y, z};
                V3 l = Normalize({0.8f, 0.35f, 0.5f});
                float lit = Clamp01(Dot(n, l) * 1.1f + 0.05f);
                // The bands use the ring's turned axes and vary mostly across them, so they run
                // parallel to the ring.
                float bands = Smooth3(0, ry * 9, 0.5f, seed ^ 0x9A1u) * 0.6f + Smooth3(rx * 3, ry * 30, 0, seed ^ 0x9A2u) * 0.4f;
                Rgb body = Mix(Rgb{0.55f, 0.35f, 0.2f}, Rgb{0.95f, 0.8f, 0.6f}, bands);
                Rgb planet = body * (lit * 0.9f) + Rgb{0.2f, 0.35f, 0.6f} * (0.25f * std::pow(1 - z, 3.0f));
                float edge = Smoothstep(1.0f, 0.985f, std::sqrt(r2));
                c = Mix(c, planet, edge);
                visible *= 1 - edge;
            }
            // Drawn after the disc, so the near half of the ring crosses in front of the planet
            // while `behind` leaves out the far half.
            if (ring > 1.35f && ring < 2.2f && !behind) {
                float bandsR = 0.5f + 0.5f * std::sin(ring * 40);
                float gap = Smoothstep(1.78f, 1.8f, ring) * Smoothstep(1.9f, 1.88f, ring);
                Rgb ringColour = Rgb{0.75f, 0.65f, 0.5f} * (0.35f + 0.4f * bandsR) * (1 - gap);
                c = Mix(c, ringColour, 0.85f * Smoothstep(1.35f, 1.42f, ring) * Smoothstep(2.2f, 2.1f, ring));
            }
        }
        // The horizontal part is the planet's turned by a quarter circle, which keeps the moon
        // well to one side of it.
        V3 moonDir = Normalize({planetDir.z, planetDir.y * 0.5f + 0.35f, -planetDir.x});
        float toMoon = Dot(d, moonDir);
        float moonR = 2.2f * kDeg;
        if (toMoon > std::cos(moonR)) {
            float n = Smooth3(d.x * 120, d.y * 120, d.z * 120, seed ^ 0x9A3u);
            c = Mix(c, Rgb{0.5f, 0.5f, 0.52f} * (0.6f + 0.6f * n), Smoothstep(std::cos(moonR), std::cos(moonR * 0.9f), toMoon));
        }
    }
    if (recipe.sunOrMoon) {
        const float cosR = pal.sunCosRadius;
        if (toSun > 0.89f) {
            // the halo runs on under the disc's soft rim, so the rim never shows darker than the halo
            // (pow(a, 60) is below 1e-3 for a < 0.89: the costly powers are skipped there)
            float l = std::log(std::min(toSun, 1.0f));
            // exp(l * n) is the cosine raised to n, so one logarithm serves both the tight bright
            // core and the wide faint halo.
            float halo = std::exp(l * 900.0f) * 6 + std::exp(l * 60.0f) * 0.35f;
            c = c + pal.sunColour * (halo * (pal.moon ? 0.12f * (1 - recipe.moonPhase) : 1.0f) *
                                     (1 - 0.8f * Smoothstep(0.7f, 0.97f, recipe.cloudCover)));
        }
        if (toSun > cosR) {
            // The rim is soft in cosine, not in angle: full cover is reached at 70 percent of the
            // cosine drop, about 0.84 of the disc's radius.
            float edge = Smoothstep(cosR, cosR + (1 - cosR) * 0.3f, toSun);
            Rgb disc = pal.sunColour * pal.sunIntensity;
            if (pal.moon) {
                // the moon in its phase: a lit sphere seen from the side that faces the light
                V3 right = Normalize(Cross({0, 1, 0}, pal.sunDir));
                V3 up = Cross(pal.sunDir, right);
                float sr = std::sin(pal.sunRadius);
                float x = Dot(d, right) / sr, y = Dot(d, up) / sr;
                float z = std::sqrt(std::max(1 - x * x - y * y, 0.0f));
                float phase = recipe.moonPhase * kPi;
                // The dot product of the sphere's normal and the light's direction. Phase 0 lights
                // the whole face, 0.5 the half with positive x, and 1 leaves the face dark.
                float lit = Smoothstep(-0.06f, 0.08f, x * std::sin(phase) + z * std::cos(phase));
                float maria = Smooth3(d.x * 90, d.y * 90, d.z * 90, seed ^ 0x51u);
                float surface = 0.72f + 0.5f * maria;
                // The small constant keeps the unlit part faintly visible, and the mix below still
                // covers the stars behind it.
                disc = Rgb{0.9f, 0.9f, 0.85f} * (3.2f * surface * lit) + Rgb{0.03f, 0.035f, 0.05f};
            } else {
                float limb = std::sqrt(Clamp01((toSun - cosR) / (1 - cosR)));
                disc = disc * (0.75f + 0.25f * limb);
                if (recipe.look.neon > 0) {
                    // a synthwave sun: bars cut through its lower half
                    float y = (d.y - pal.sunDir.y) / pal.sunRadius;
                    // Here y is about -1 at the bottom of the disc. The cut part of each bar
                    // period shrinks from 35 percent at the middle to 25 percent at the bottom,
                    // and a cut shows the sky and halo painted so far.
                    if (y < 0.1f && Fract(y * 4.5f) < 0.35f + 0.1f * y) disc = c;
                }
            }
            c = Mix(c, disc, edge);
            visible *= 1 - edge;
        }
    }
    // Elevation and angle are shared by the plume and the bolt, so the inverse functions run only
    // when one of them may be drawn.
    const bool plume = recipe.Has(Element::Volcano) && d.y > 0, storm = recipe.Has(Element::Storm) && d.y > -0.01f;
    const float e = plume || storm ? std::asin(std::clamp(d.y, -1.0f, 1.0f)) : 0.0f;
    const float angle = plume || storm ? std::atan2(d.x, d.z) : 0.0f;
    if (plume) {
        float top = 8.6f * kDeg * recipe.Shape(Element::Volcano).size;
        float rise = e - top;
        if (rise > -1 * kDeg && e < 60 * kDeg) {
            // The smoke drifts sideways and widens as it climbs: 20 degrees above the vent it has
            // shifted by 7 degrees and its width has grown from 1.2 to 12.2.
            float centre = heroAngle + 0.35f * std::max(rise, 0.0f);
            float width = 1.2f * kDeg + 0.55f * std::max(rise, 0.0f);
            // An angle around the vertical covers less sky the higher it is, so the cosine of the
            // elevation turns it into a true width.
            float off = AngleDiff(angle, centre) * std::cos(e) / width;
            float billow = Fbm3(d.x * 14, d.y * 14, d.z * 14, 4, pixelAngle * 14, seed ^ 0x701u);
            float plume = std::exp(-off * off * (1.2f - 0.6f * billow)) * Smoothstep(-1 * kDeg, 1.5f * kDeg, rise) *
                          Smoothstep(55 * kDeg, 20 * kDeg, e);
            float dens = Clamp01(plume * (0.5f + billow) * 1.7f);
            Rgb smoke = Rgb{0.12f, 0.11f, 0.1f} * (0.4f + pal.sunLight * 0.8f) +
                        Rgb{1.0f, 0.3f, 0.05f} * (0.6f * std::exp(-std::max(rise, 0.0f) / (3 * kDeg)));
            c = Mix(c, smoke, dens * 0.9f);
            visible *= 1 - dens;
        }
    }
    if (clouds != nullptr && d.y > 0.015f) {
        const auto sample = clouds->At(d.x, d.y, d.z);
        const float n = sample.cover;
        // More cover lowers the bar: with a cover of 0.3 the edge lies around samples of 0.7, with
        // 0.8 around 0.2.
        float threshold = 1 - recipe.cloudCover;
        float soft = recipe.Has(Element::Cumulus) ? 0.09f : 0.17f;
        if (recipe.look.toneSteps > 0 && recipe.look.toneSteps <= 8) soft = 0.04f;  // illustrated: crisp edges
        float density = Smoothstep(threshold - soft * 0.6f, threshold + soft, n);
        // Reaches zero at the same 0.015 where the block starts, so the clouds end without a line
        // above the horizon.
        density *= Smoothstep(0.015f, 0.22f, d.y);
        if (density > 0.001f) {
            // light comes through where the cloud is thin on the side facing the sun
            float lit = Clamp01(0.55f + (n - sample.toward) * (recipe.Has(Element::Cumulus) ? 6.0f : 4.0f));
            Rgb cloud = Mix(pal.cloudShadow, pal.cloudLit, lit);
            float s2 = std::max(toSun, 0.0f) * std::max(toSun, 0.0f);
            cloud = cloud + pal.sunGlow * (s2 * s2 * 0.4f * lit);
            cloud = Mix(pal.horizon, cloud, Smoothstep(0.0f, 0.3f, d.y) * 0.7f + 0.3f);
            c = Mix(c, cloud, density);
            visible *= 1 - density;
        }
    }
    // the bow stands in the falling rain, in front of the clouds
    if (recipe.Has(Element::Rainbow) && pal.sunDir.y > -0.05f && d.y > -0.01f) {
        // The bow is centred opposite the sun, hence the minus sign.
        float cosA = -toSun;
        float a = std::acos(std::clamp(cosA, -1.0f, 1.0f));
        // Maps 40.2 degrees to 0, the violet inner edge, and 42.6 to 1, the red outer edge. Values
        // from -1 to 0 are the faintly brighter sky inside the bow.
        float x = (a - 40.2f * kDeg) / (2.4f * kDeg);
        if (x > -1.5f && x < 1.2f) {
            float bow = Smoothstep(-0.05f, 0.2f, x) * Smoothstep(1.05f, 0.8f, x);
            float inside = x < 0 ? 0.06f * Clamp01(1 + x) : 0;
            float strength = 0.75f * Smoothstep(-0.01f, 0.06f, d.y) * (NightLike() ? 0.1f : 1.0f);
            c = c + Spectrum(x) * (bow * strength) + pal.horizon * (inside * strength);
        }
    }
    if (storm) {
        // one bolt from the cloud base to the horizon, and the glow it throws
        float boltAngle = heroAngle + 1.1f;
        // The bolt's angle is a function of elevation alone, giving one unbroken crooked line. A
        // footprint of 0 keeps all four octaves of its jitter.
        float path = boltAngle + 0.035f * (Fbm3(e * 30, 0.5f, 0.5f, 4, 0.0f, seed ^ 0xB01u) - 0.5f) * 2 +
                     0.05f * (e / (25 * kDeg));
        float off = std::fabs(AngleDiff(angle, path)) * std::cos(e);
        // At least 0.7 of a pixel wide, so the bolt does not break up into dots in a small
        // painting.
        float width = std::max(0.0009f, pixelAngle * 0.7f);
        float bolt = std::exp(-off / width) * Smoothstep(26 * kDeg, 20 * kDeg, e) * 3.0f;
        float flash = std::exp(-off / 0.12f) * 0.08f * Smoothstep(30 * kDeg, 5 * kDeg, e);
        c = c + Rgb{0.85f, 0.8f, 1.0f} * (bolt + flash);
    }
    // MakePalette goes below 2000 only for fog with a density above 0.325; rain and snowfall stay
    // at 3500.
    if (ground && pal.hazeRange < 2000 && d.y > -0.02f) {
        // fog swallows the low sky too
        // fog swallows the low sky and veils the rest
        const float veil = recipe.Has(Element::Fog) ? 0.45f : 0.0f;
        // With fog the cover is 0.85 at the horizon and falls to about 0.45 overhead.
        const float fog = veil + (0.85f - veil) * std::exp(-std::max(d.y, 0.0f) * 5.0f);
        c = Mix(c, pal.fog, fog);
        visible *= 1 - fog;
    }
    if (open != nullptr) *open = visible;
    return c;
}

// A surface turned fully away still gets the ambient colour. The floor on the sun's height keeps
// some direct light when the sun is below the horizon.
Rgb Scene::Light(float facing) const {
    float sunUp = std::max(pal.sunDir.y, 0.05f);
    return pal.ambient + pal.sunColour * (pal.sunLight * facing * (0.35f + 0.65f * sunUp));
}

// At a distance equal to the haze range 63 percent of the colour is fog, and at three times that
// 95 percent.
Rgb Scene::Haze(Rgb c, float distance) const {
    float h = 1 - std::exp(-distance / pal.hazeRange);
    return Mix(c, pal.fog, h);
}

// With the sun straight ahead every side gets 0.25, seen against the light; with it behind the
// viewer every side gets 0.75. With the sun square to the right, a face turned right gets 0.9 and
// one turned left 0.1.
float Scene::Facing(float side, const Column& c) const {
    // the sun to the right of the view line lights faces turned right, behind the viewer the
    // faces turned towards the viewer
    float rel = AngleDiff(pal.sunAngle, c.angle);
    return Clamp01(0.5f + 0.4f * side * std::sin(rel) - 0.25f * std::cos(rel));
}

}  // namespace service::painter
