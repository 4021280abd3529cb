// The ground plane around the viewer and the water on it: grass, meadow flowers, a patchwork of
// fields, sand with a wet shore line, snow, ice, city streets, the road; the sea, a lake and a
// river that reflect the sky and everything that stands beyond them. Textures live in metres on
// the plane and are filtered by the pixel's footprint (which grows towards the horizon), so the
// far ground neither aliases into blocks nor shows a seam.

#include <cmath>

#include "service/painter_ground_detail.hpp"
#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"

namespace service::painter {
namespace {

// cos(x) to about 1e-5, without the library call: the swells take four a water pixel.
float FastCos(float x) {
    float t = x * (1 / kTwoPi);
    t -= std::floor(t + 0.5f);
    float b = (std::abs(t) - 0.25f) * kTwoPi;
    float b2 = b * b;
    return -b * (1 + b2 * (-1.0f / 6 + b2 * (1.0f / 120 + b2 * (-1.0f / 5040 + b2 * (1.0f / 362880)))));
}

}  // namespace

Rgb Scene::Ground(V3 d, float t, float distance, const Column& c) const {
    const float px = d.x * distance, pz = d.z * distance;
    const int water = WaterAt(px, pz, distance, c);
    if (water != 0) return Water(d, t, distance, c, water);
    const SceneRecipe& r = recipe;
    const float fp = distance * pixelAngle / std::max(-d.y, 0.02f);  // metres one pixel covers, along the view
    const float broad = Fbm3(px / 50, 0.5f, pz / 50, 4, fp / 50, seed ^ 0x6Au);
    const float fine = Fbm3(px / 1.7f, 1.5f, pz / 1.7f, 3, fp / 1.7f, seed ^ 0x6Bu);
    const float n = broad * 0.65f + fine * 0.35f;
    // soft relief: the broad pattern read as a height field lit from the sun's side
    const float shifted = Fbm3((px + pal.sunDir.x * 12) / 50, 0.5f, (pz + pal.sunDir.z * 12) / 50, 4, fp / 50, seed ^ 0x6Au);
    const float relief = 1 + std::clamp((shifted - broad) * 3.0f, -0.3f, 0.3f) * (1 - Smoothstep(200.0f, 3000.0f, distance));
    Rgb ground;
    const bool snowy = r.Has(Element::SnowGround) || r.Has(Element::Glacier);
    if (r.Has(Element::Ice) && !snowy) {
        const float crack = 1 - std::fabs(Fbm3(px / 9, 2.5f, pz / 9, 3, fp / 9, seed ^ 0x6Cu) * 2 - 1);
        ground = Mix(Rgb{0.35f, 0.5f, 0.62f}, Rgb{0.7f, 0.8f, 0.88f}, n);
        ground = Mix(ground, Rgb{0.9f, 0.94f, 0.97f}, Smoothstep(0.93f, 0.99f, crack) * (1 - Smoothstep(1.0f, 3.0f, fp)));
    } else if (snowy) {
        ground = Mix(Rgb{0.55f, 0.6f, 0.7f}, Rgb{0.85f, 0.88f, 0.92f}, n);
    } else if (r.Has(Element::Dunes) || r.Has(Element::Beach) || r.Has(Element::Canyon)) {
        const float ripple = 0.5f + 0.5f * std::sin(px * 0.9f + pz * 0.3f + broad * 8) * (1 - Smoothstep(0.5f, 2.0f, fp));
        ground = Mix(Rgb{0.42f, 0.25f, 0.1f}, Rgb{0.62f, 0.42f, 0.2f}, n * 0.7f + ripple * 0.3f);
        if (r.Has(Element::Beach)) {
            ground = Mix(Rgb{0.36f, 0.29f, 0.19f}, Rgb{0.5f, 0.42f, 0.3f}, n * 0.7f + ripple * 0.3f);
            // the wet band along the water's edge
            const float wet = Smoothstep(c.seaFrom - 9, c.seaFrom - 1, distance);
            ground = Mix(ground, Rgb{0.32f, 0.26f, 0.18f}, wet * 0.8f);
            if (!r.Has(Element::Dunes)) {
                const float inland = Smoothstep(70.0f, 160.0f, distance) * (c.seaFrom > 1e6f ? 1.0f : Smoothstep(300.0f, 3000.0f, c.seaFrom));
                ground = Mix(ground, Rgb{0.06f, 0.11f, 0.03f} * (0.7f + 0.6f * n), inland);
            }
        }
    } else if (r.Has(Element::City)) {
        // paving slabs around the viewer; their joints blur into the mean further out
        ground = Mix(Rgb{0.06f, 0.06f, 0.065f}, Rgb{0.13f, 0.13f, 0.13f}, n);
        const float joints = std::max(FilteredPulse(px / 1.6f + 0.5f, 0.06f, fp / 1.6f), FilteredPulse(pz / 1.6f + 0.5f, 0.06f, fp / 1.6f));
        ground = ground * (1 - 0.15f * joints);
        if (NightLike()) {
            // wet streets mirror the lit city
            Rgb reflected = Sky({d.x, -d.y, d.z}) * 0.25f;
            ground = ground + reflected;
            if (r.Has(Element::Neon)) {
                const float puddle = Smoothstep(0.45f, 0.65f, broad);
                ground = ground + Mix(Rgb{1.0f, 0.1f, 0.6f}, Rgb{0.1f, 0.8f, 1.0f}, fine) * (puddle * 0.12f);
            }
        }
    } else if (r.Has(Element::Fields)) {
        // a patchwork of fields, each with its own crop and furrows
        // the viewer stands inside one field, not on the corner of four
        const float cx = std::floor(px / 70 + 0.5f), cz = std::floor(pz / 55 + 0.5f);
        const float crop = Hash01(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz), 0, seed ^ 0x6Du);
        Rgb field = crop < 0.35f ? Rgb{0.42f, 0.33f, 0.08f} : crop < 0.7f ? Rgb{0.1f, 0.2f, 0.04f} : Rgb{0.22f, 0.2f, 0.05f};
        const float along = Hash01(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz), 1, seed ^ 0x6Du) < 0.5f ? px : pz;
        const float furrow = FilteredPulse(along / 1.4f, 0.5f, fp / 1.4f);
        ground = field * (0.8f + 0.35f * furrow) * (0.8f + 0.4f * n);
        // hedges between the fields blur into the mean when far
        const float hx = FilteredPulse(px / 70 + 0.5f, 0.03f, fp / 70), hz = FilteredPulse(pz / 55 + 0.5f, 0.03f, fp / 55);
        ground = Mix(ground, Rgb{0.03f, 0.06f, 0.02f}, std::max(hx, hz) * 0.8f);
    } else {
        // grass: broad patches of lush and dry, tufts near the feet
        const float tuft = Fbm3(px / 0.35f, 2.5f, pz / 0.35f, 2, fp / 0.35f, seed ^ 0x6Fu);
        ground = Mix(Rgb{0.035f, 0.08f, 0.02f}, Rgb{0.13f, 0.21f, 0.05f}, Clamp01(n * 1.3f - 0.15f));
        ground = Mix(ground, Rgb{0.16f, 0.16f, 0.06f}, Smoothstep(0.6f, 0.75f, broad) * 0.5f);
        ground = ground * (0.8f + 0.4f * tuft);
        if (r.tropical) ground = Mix(Rgb{0.03f, 0.09f, 0.02f}, Rgb{0.08f, 0.2f, 0.04f}, n);
        if (r.autumn) ground = Mix(ground, Rgb{0.2f, 0.1f, 0.03f}, 0.45f * fine);
    }
    // --- the small scales: the metre under the feet and the next tens of metres ---------------
    const bool iceOnly = r.Has(Element::Ice) && !snowy;
    const bool sandy = !snowy && !iceOnly && (r.Has(Element::Dunes) || r.Has(Element::Beach) || r.Has(Element::Canyon));
    const bool paved = !snowy && !iceOnly && !sandy && r.Has(Element::City);
    const bool woods = r.Has(Element::PineForest) || r.Has(Element::BroadleafForest) || r.Has(Element::Jungle);
    const bool grassy = !snowy && !iceOnly && !sandy && !paved;
    if (snowy) {
        // drifts with blue shadows on their lee, wind-carved ridges, and sparkle under the feet
        const float drift = Fbm3(px / 16, 0.7f, pz / 16, 3, fp / 16, seed ^ 0x71u);
        const float lee = Fbm3((px + pal.sunDir.x * 3) / 16, 0.7f, (pz + pal.sunDir.z * 3) / 16, 3, fp / 16, seed ^ 0x71u);
        const float shadow = Clamp01((drift - lee) * 6 + 0.5f) * (1 - Smoothstep(150.0f, 1500.0f, distance));
        ground = Mix(ground * 1.08f, Rgb{0.36f, 0.45f, 0.66f}, shadow * 0.55f);
        // small drifts a stride across, each with its own lee shadow, and the wind's ridges
        const float small = Fbm3(px / 1.6f, 1.3f, pz / 1.6f, 3, fp / 1.6f, seed ^ 0x70u);
        const float smallLee = Fbm3((px + pal.sunDir.x * 0.4f) / 1.6f, 1.3f, (pz + pal.sunDir.z * 0.4f) / 1.6f, 3, fp / 1.6f, seed ^ 0x70u);
        ground = Mix(ground, Rgb{0.32f, 0.42f, 0.64f}, Clamp01((small - smallLee) * 5 + 0.35f) * 0.5f);
        const float carved = Fbm3(px / 0.9f, 1.9f, pz / 0.35f, 3, fp / 0.35f, seed ^ 0x72u);
        const float ridges = FilteredPulse(px * 0.8f + pz * 0.25f + small * 2, 0.3f, fp * 0.85f + 1e-4f);
        ground = ground * (0.8f + 0.4f * carved) * (1.04f - 0.12f * ridges);
        const Scatter glint = Scattered(px, pz, 0.04f, 0.12f, 0.35f, fp, seed ^ 0x73u);
        ground = ground + Rgb{0.5f, 0.52f, 0.55f} * (glint.cover * glint.shade * glint.shade);
    } else if (sandy) {
        // grains, ripples a hand apart, and the scallops the wind leaves
        const float grains = Fbm3(px / 0.012f, 3.7f, pz / 0.012f, 2, fp / 0.012f, seed ^ 0x74u);
        const float warp = Fbm3(px / 3, 4.1f, pz / 3, 2, fp / 3, seed ^ 0x75u) * 6;
        const float fineRipple = FilteredPulse(px * 14 + pz * 5 + warp, 0.4f, fp * 15 + 1e-4f);
        const float ripple = FilteredPulse(px * 3.2f + pz * 1.1f + warp * 0.7f, 0.35f, fp * 3.4f + 1e-4f);
        const float scallop = Smoothstep(0.35f, 0.65f, Fbm3(px / 2.2f, 4.6f, pz / 0.9f, 3, fp / 0.9f, seed ^ 0x76u));
        ground = ground * (0.8f + 0.3f * grains) * (0.95f + 0.1f * fineRipple) * (1.08f - 0.22f * ripple) *
                 (0.82f + 0.36f * scallop);
    } else if (grassy && woods) {
        // the forest floor: needles and leaves over dark soil, moss in patches
        const float soil = Fbm3(px / 0.4f, 2.7f, pz / 0.4f, 3, fp / 0.4f, seed ^ 0x77u);
        ground = Mix(Rgb{0.03f, 0.022f, 0.012f}, ground, 0.35f + 0.4f * soil);
        // two scattered layers on grids of their own, so that no lattice shows
        for (std::uint32_t layer = 0; layer < 2; ++layer) {
            const float cell = layer == 0 ? 0.07f : 0.047f;
            const Scatter litter = Scattered(px + 0.31f * static_cast<float>(layer), pz - 0.17f * static_cast<float>(layer), cell,
                                             0.3f, 0.5f, fp, seed ^ (0x78u + layer));
            Rgb leaf = r.autumn ? Mix(Rgb{0.2f, 0.045f, 0.012f}, Rgb{0.3f, 0.15f, 0.02f}, litter.shade)
                                : Mix(Rgb{0.07f, 0.04f, 0.018f}, Rgb{0.13f, 0.075f, 0.03f}, litter.shade);
            ground = Mix(ground, leaf * (1 + 0.3f * litter.lit), litter.cover * 0.8f);
        }
        const float moss = Smoothstep(0.55f, 0.7f, Fbm3(px / 3, 5.3f, pz / 3, 2, fp / 3, seed ^ 0x79u));
        ground = Mix(ground, Rgb{0.04f, 0.09f, 0.02f}, moss * 0.6f);
    } else if (grassy) {
        // blades and their gaps, clumps, and dry straws; fallen leaves in autumn
        const float blades = Fbm3(px / 0.025f, 4.3f, pz / 0.025f, 2, fp / 0.025f, seed ^ 0x7Au);
        const float clumps = Fbm3(px / 0.2f, 3.3f, pz / 0.2f, 2, fp / 0.2f, seed ^ 0x7Bu);
        const float tufts = Fbm3(px / 0.7f, 3.9f, pz / 0.7f, 3, fp / 0.7f, seed ^ 0x7Du);
        ground = ground * (0.55f + 0.9f * blades) * (0.65f + 0.7f * clumps) * (0.6f + 0.8f * tufts);
        ground = Mix(ground, Rgb{0.2f, 0.19f, 0.07f}, Smoothstep(0.72f, 0.85f, blades) * 0.35f);
        if (r.autumn) {
            const Scatter leaves = Scattered(px, pz, 0.16f, 0.3f, 0.35f, fp, seed ^ 0x7Cu);
            ground = Mix(ground, Mix(Rgb{0.22f, 0.05f, 0.012f}, Rgb{0.32f, 0.17f, 0.025f}, leaves.shade), leaves.cover * 0.85f);
        }
    }
    if (r.rocky && !iceOnly && !paved) {
        // scree and bare rock in patches, gravel and pebbles under the feet
        const float scree = Smoothstep(0.42f, 0.62f, broad + (fine - 0.5f) * 0.4f);
        const float gravel = Fbm3(px / 0.03f, 6.1f, pz / 0.03f, 2, fp / 0.03f, seed ^ 0x7Du);
        const float slab = Fbm3(px / 2.5f, 6.6f, pz / 2.5f, 3, fp / 2.5f, seed ^ 0x7Fu);
        const Rgb stone = snowy ? Rgb{0.16f, 0.17f, 0.18f} : Rgb{0.075f, 0.068f, 0.06f};
        ground = Mix(ground, stone * (0.55f + 0.9f * gravel) * (0.7f + 0.6f * slab), scree * 0.8f);
        const Scatter pebble = Scattered(px, pz, 0.12f, 0.22f, 0.45f, fp, seed ^ 0x7Eu);
        ground = Mix(ground, stone * (0.6f + 1.1f * pebble.shade) * (1 + 0.45f * pebble.lit), pebble.cover * 0.9f);
    }
    if (r.Has(Element::Flowers) && !snowy) {
        // blossoms a hand apart, fading to their mean colour where a pixel covers many
        const float cell = 0.3f;
        const float fx = px / cell, fz = pz / cell;
        const auto ix = static_cast<std::int32_t>(std::floor(fx)), iz = static_cast<std::int32_t>(std::floor(fz));
        const float pick = Hash01(ix, iz, 0, seed ^ 0x6Eu);
        const float patch = Smoothstep(0.35f, 0.6f, broad) * r.Shape(Element::Flowers).density;
        Rgb petals[] = {{0.8f, 0.08f, 0.06f}, {0.9f, 0.75f, 0.1f}, {0.55f, 0.25f, 0.75f}, {0.9f, 0.9f, 0.88f}, {0.95f, 0.45f, 0.6f}};
        Rgb petal = petals[static_cast<std::size_t>(Hash(static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iz), 1, seed) % 5u)];
        Rgb mean = Rgb{0.75f, 0.45f, 0.4f};
        const float ox = Fract(fx) - 0.5f, oz = Fract(fz) - 0.5f;
        const float dot = (ox * ox + oz * oz < 0.05f && pick < patch * 0.8f) ? 1.0f : 0.0f;
        const float coarse = Smoothstep(0.15f, 0.5f, fp);
        const float amount = dot * (1 - coarse) + patch * 0.8f * 0.16f * coarse;
        ground = Mix(ground, Mix(petal, mean, coarse), amount);
    }
    if (r.Has(Element::Road)) {
        const float off = std::fabs(RoadOffset(px, pz));
        if (off < 5.5f + fp) {
            const float road = Smoothstep(5.0f + fp * 0.5f, 4.5f - fp * 0.5f, off);
            const float sx = std::sin(roadAngle), sz = std::cos(roadAngle);
            const float along = px * sx + pz * sz;
            Rgb asphalt = Mix(Rgb{0.05f, 0.05f, 0.055f}, Rgb{0.09f, 0.09f, 0.09f}, fine);
            const float centre = Smoothstep(0.14f + fp, 0.1f, off) * FilteredPulse(along / 9, 0.5f, fp / 9);
            const float edge = Smoothstep(0.12f + fp, 0.08f, std::fabs(off - 4.2f));
            asphalt = Mix(asphalt, Rgb{0.8f, 0.75f, 0.5f}, std::max(centre, edge) * 0.8f);
            ground = Mix(ground, asphalt, road);
        }
    }
    if (recipe.look.neon > 0) {
        // the glowing grid of a synthwave plain
        const float gx = FilteredPulse(px / 14 + 0.5f, 0.06f, fp / 14), gz = FilteredPulse(pz / 14 + 0.5f, 0.06f, fp / 14);
        return Haze(ground * Light(0.4f) + Rgb{1.0f, 0.15f, 0.8f} * (std::max(gx, gz) * 1.5f * recipe.look.neon), distance);
    }
    float facing = Clamp01(pal.sunDir.y * 1.5f + 0.2f);
    return Haze(ground * Light(facing) * relief, distance);
}

Rgb Scene::Water(V3 d, float t, float distance, const Column& c, int body) const {
    const float px = d.x * distance, pz = d.z * distance;
    const float fp = distance * pixelAngle / std::max(-d.y, 0.02f);
    const bool calm = recipe.calmWater || body == 2;
    const float amplitude = recipe.roughWater || recipe.Has(Element::Storm) ? 1.8f : calm ? 0.35f : 1.0f;
    const float detail = 1 - Smoothstep(0.6f, 4.0f, fp);
    float nx = 0, nz = 0;
    if (detail > 0) {
        // a few crossing swells with a noisy phase: slopes from their analytic gradients
        // value noise is enough here: nothing thresholds it, and it is the cheaper one
        float phase = Noise2(px * 0.05f, pz * 0.05f, seed ^ 0x3Au) * 6.0f;
        constexpr float waves[4][3] = {{0.9f, 0.35f, 0.05f}, {-0.5f, 1.1f, 0.035f}, {1.7f, -0.9f, 0.025f}, {-2.3f, -1.6f, 0.018f}};
        for (const auto& w : waves) {
            float cw = FastCos(px * w[0] + pz * w[1] + phase);
            nx += w[0] * w[2] * cw;
            nz += w[1] * w[2] * cw;
        }
        if (body == 3) {
            // the river's current draws streaks along its flow
            nx += (Smooth3(px * 0.4f, 0.5f, pz * 0.08f, seed ^ 0x3Cu) - 0.5f) * 0.08f;
        }
        float chop = Noise2(px * 1.3f, pz * 1.3f, seed ^ 0x3Bu) - 0.5f;
        nx = (nx + chop * 0.05f) * detail * amplitude;
        nz = (nz - chop * 0.05f) * detail * amplitude;
    }
    V3 n = Normalize({nx, 1, nz});
    float dn = Dot(d, n);
    V3 r{d.x - 2 * dn * n.x, d.y - 2 * dn * n.y, d.z - 2 * dn * n.z};
    r.y = std::max(std::abs(r.y), 0.002f);
    r = Normalize(r);
    float cosTheta = Clamp01(-Dot(d, n));
    float f1 = 1 - cosTheta, f2 = f1 * f1;
    float fresnel = 0.02f + 0.98f * f2 * f2 * f1;
    if (calm) fresnel = std::max(fresnel, 0.35f);
    // what stands beyond the water shows in it upside down
    Rgb reflected;
    bool found = false;
    const float tR = r.y / std::sqrt(std::max(1 - r.y * r.y, 1e-6f));
    for (int i = 0; i < c.count && !found; ++i) {
        const Entry& e = c.entries[static_cast<std::size_t>(i)];
        if (e.distance <= distance) continue;
        const float h = (e.distance - distance) * tR;
        if (h < 0 || (h - kEye) / e.distance > e.topT) continue;
        Hit mirrored{};
        if (ShadeEntry(e, (h - kEye) / e.distance, h, r, c, mirrored)) {
            reflected = mirrored.colour;
            found = true;
        }
    }
    if (!found) reflected = Sky(r);
    Rgb deep = Rgb{0.005f, 0.03f, 0.045f} * (0.5f + pal.sunLight);
    if (body == 2) deep = Rgb{0.008f, 0.03f, 0.03f} * (0.5f + pal.sunLight);
    if (body == 3) deep = Rgb{0.02f, 0.035f, 0.03f} * (0.5f + pal.sunLight);
    if (recipe.tropical && body == 1) deep = Rgb{0.01f, 0.12f, 0.14f} * (0.5f + pal.sunLight);
    if (recipe.hasColourWord) deep = Mix(deep, recipe.colourWord * 0.04f, 0.3f);
    Rgb colour = Mix(deep, reflected, std::clamp(fresnel, 0.05f, 0.92f));
    if (body == 1) {
        // foam where the waves break on the shore, and white caps in rough water
        const float edge = distance - c.seaFrom;
        const float foam = (1 - Smoothstep(0.0f, 4.0f + fp, edge)) * Smoothstep(0.3f, 0.6f, Smooth3(px * 0.3f, 2.5f, pz * 0.3f, seed ^ 0x3Du));
        float caps = 0;
        if (recipe.roughWater || recipe.Has(Element::Storm)) caps = Smoothstep(0.7f, 0.8f, Smooth3(px * 0.08f, 3.5f, pz * 0.08f, seed ^ 0x3Eu)) * detail;
        colour = Mix(colour, Light(0.8f) * 0.9f, std::max(foam * 0.85f, caps * 0.6f));
    }
    (void)t;
    return Haze(colour, distance * 0.5f);
}

}  // namespace service::painter
