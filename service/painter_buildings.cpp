// What people built, each in its own plane: city buildings and towers with window grids that
// light up at dusk and night (and neon signs where the prompt asks for them), village houses
// with pitched roofs and a church, a castle or its ruins on a hill, and bridges: stone arches
// over a river, a suspension bridge across the sea. Window and railing patterns are filtered by
// the pixel's footprint, so distant facades turn into their mean tone instead of moire.

#include <cmath>

#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"

namespace service::painter {
namespace {

// Tells whether a view ray meets a building, house, castle or bridge standing in an upright plane,
// and works out the colour at that point. NeonColour turns an id into one of four sign colours for
// ShadeStructure, whose plane data comes from an Entry that Scene::MakeColumn fills. Its cases
// share one order: return false on a miss, write distance and openness to the hit, leave early
// when no colour is wanted, then set colour, facing and glow. The lines after the switch join
// those three into the final colour.
Rgb NeonColour(std::uint32_t id) {
    switch (id % 4u) {
    case 0: return {1.0f, 0.1f, 0.6f};
    case 1: return {0.1f, 0.9f, 1.0f};
    case 2: return {0.7f, 0.2f, 1.0f};
    default: return {1.0f, 0.75f, 0.1f};
    }
}

}  // namespace

// The entry's a and b depend on its kind: height and half width for a building, house or castle,
// deck height and half length for a bridge. fp is how many metres one pixel spans at this
// distance; several thin parts are widened by a share of it so that they do not drop out between
// pixels.
bool Scene::ShadeStructure(const Entry& e, float, float h, V3 d, const Column& c, Hit& hit) const {
    const float u = e.u, D = e.distance;
    const float fp = D * pixelAngle;
    const std::uint32_t id = e.id;
    const bool night = NightLike();
    const bool dusk = recipe.time == TimeOfDay::Sunset || recipe.time == TimeOfDay::Sunrise;
    Rgb colour;
    float facing = 0.5f;
    Rgb glow{0, 0, 0};  // light of its own, not lit by the sun
    switch (e.kind) {
    case Kind::Building: {
        const float H = e.a, W = e.b;
        if (h > H) {
            // The spire narrows linearly to a point at 1.28 H: with H 100 and W 15 its half width
            // is 2.1 m at the roof and 1.05 m at 114 m.
            const bool spire = (e.flags & 2) != 0 && h < H * 1.28f && std::fabs(u) < W * 0.14f * (1 - (h - H) / (0.28f * H)) + fp * 0.5f;
            const bool mast = id % 5u == 0 && h < H + 20 && std::fabs(u - 0.3f * W) < 0.5f + fp * 0.5f;
            if (!spire && !mast) return false;
            hit.distance = D;
            hit.open = 0;
            if (!wantColour) return true;
            colour = {0.12f, 0.12f, 0.13f};
            if (night && h > H + 17 && mast) glow = Rgb{1.0f, 0.1f, 0.05f} * 2.0f;
            break;
        }
        if (H > 90 && h > 0.7f * H && std::fabs(u) > 0.72f * W) return false;  // set back near the top
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        const float tone = Hash01(static_cast<std::int32_t>(id), 1, 0, 3);
        const bool glass = tone > 0.55f;
        Rgb facade = glass ? Mix(Rgb{0.06f, 0.08f, 0.11f}, Rgb{0.12f, 0.15f, 0.2f}, tone)
                           : Mix(Rgb{0.12f, 0.11f, 0.11f}, Rgb{0.28f, 0.26f, 0.24f}, tone);
        facing = Clamp01(Facing(u / W * 0.6f, c) + 0.1f);
        colour = facade;
        // windows: bays across, floors up
        const float bay = glass ? 2.6f : 3.4f, floor = 3.8f;
        const float wx = FilteredPulse((u + W) / bay, 0.55f, fp / bay);
        const float wy = FilteredPulse(h / floor + 0.3f, 0.5f, fp / floor);
        const float window = wx * wy;
        if (window > 0.001f) {
            // These cell numbers use the same period and phase as the two pulses above, so one
            // window gets one lamp state. For W 15, u -8 and a 3.4 m bay, 7 / 3.4 gives bay 2.
            const auto ib = static_cast<std::int32_t>(std::floor((u + W) / bay));
            const auto iff = static_cast<std::int32_t>(std::floor(h / floor + 0.3f));
            const float chance = night ? 0.55f : dusk ? 0.3f : 0.0f;
            float on = Hash01(ib, iff, static_cast<std::int32_t>(id), seed ^ 0x9u) < chance ? 1.0f : 0.0f;
            // As a pixel grows from half a bay to two bays, the on or off state blends into the
            // plain chance, so far facades show an even glow rather than flicker. Mix is called
            // with colours here, hence the detour through the red channel.
            on = Mix(Rgb{on, 0, 0}, Rgb{chance, 0, 0}, Smoothstep(0.5f, 2.0f, fp / bay)).r;
            Rgb pane = SkyGradient({d.x, 0.35f, d.z}) * 0.45f;
            Rgb lamp = Mix(Rgb{1.0f, 0.72f, 0.38f}, Rgb{0.75f, 0.85f, 1.0f}, Hash01(ib, iff, 3, seed));
            if ((e.flags & 1) != 0) lamp = Mix(lamp, NeonColour(id), 0.5f);
            colour = Mix(colour, pane, window * (1 - on));
            glow = lamp * (window * on * (night ? 1.5f : 0.9f));
        }
        if ((e.flags & 1) != 0) {
            // a vertical sign and a glowing band along the roof
            const float sign = FilteredPulse((u / W + 1) * 0.5f * 4 - 2.6f, 0.18f, fp / W * 2) *
                               Smoothstep(0.2f * H, 0.22f * H, h) * Smoothstep(0.78f * H, 0.76f * H, h);
            const float band = Smoothstep(H - 3.2f - fp, H - 3.0f, h) * Smoothstep(H - 1.2f, H - 1.4f - fp, h);
            const float k = std::max(sign, band);
            colour = Mix(colour, NeonColour(id + 1), k * 0.8f);
            // Added to the window light, not put in its place. The window tint uses the id, the
            // sign id + 1 and the roof band id + 2, so the three differ on one building.
            glow = glow + NeonColour(id + (sign > band ? 1 : 2)) * (k * (night ? 3.0f : 1.2f));
        }
        break;
    }
    case Kind::House: {
        const float H = e.a, W = e.b;
        const bool church = (e.flags & 1) != 0;
        bool wall = false, roof = false;
        float wallH = church ? 9.0f : 0.52f * H;
        if (church && std::fabs(u - 2.5f) < 2.4f + fp * 0.5f) {
            // the tower and its spire
            const float tower = 0.7f * H;
            wall = h < tower;
            roof = !wall && h < H && std::fabs(u - 2.5f) < 2.4f * (1 - (h - tower) / (H - tower)) + fp * 0.5f;
        }
        if (!wall && !roof) {
            const float roofTop = church ? 14.0f : H;
            wall = std::fabs(u) < W && h < wallH;
            // The slope runs from the ridge at u = 0 down to the wall top at 1.12 W, past the
            // wall, as eaves. MakeColumn drops a house beyond 1.15 W, so a wider overhang needs a
            // wider limit there.
            roof = !wall && std::fabs(u) < 1.12f * W && h < wallH + (roofTop - wallH) * (1 - std::fabs(u) / (1.12f * W)) + fp * 0.5f;
            if (!church && !wall && !roof && std::fabs(u - 0.45f * W) < 0.45f && h < H * 0.92f && h > wallH) roof = true;
        }
        if (!wall && !roof) return false;
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        const float tone = Hash01(static_cast<std::int32_t>(id), 2, 0, 5);
        if (wall) {
            colour = church ? Rgb{0.45f, 0.42f, 0.38f}
                            : tone < 0.4f ? Rgb{0.6f, 0.57f, 0.5f} : tone < 0.75f ? Rgb{0.55f, 0.45f, 0.3f} : Rgb{0.35f, 0.25f, 0.18f};
            const float wx = FilteredPulse(std::fabs(u) / W * 2 - 0.6f, 0.3f, fp / W * 2);
            const float wy = FilteredPulse(h / wallH * 2.5f - 0.9f, 0.45f, fp / wallH * 2.5f) * (h < wallH * 0.8f ? 1.0f : 0.0f);
            const float window = wx * wy;
            colour = Mix(colour, Rgb{0.05f, 0.05f, 0.06f}, window * 0.8f);
            if (night || dusk) glow = Rgb{1.0f, 0.65f, 0.3f} * (window * (night ? 1.3f : 0.6f) * (tone < 0.8f ? 1.0f : 0.0f));
            facing = Facing(u > 0 ? 0.3f : -0.3f, c);
        } else {
            colour = tone < 0.5f ? Rgb{0.38f, 0.1f, 0.05f} : tone < 0.8f ? Rgb{0.25f, 0.14f, 0.08f} : Rgb{0.12f, 0.13f, 0.15f};
            if (recipe.Has(Element::SnowGround)) colour = Rgb{0.78f, 0.8f, 0.86f};
            facing = Facing(u > 0 ? 0.7f : -0.7f, c);
        }
        break;
    }
    case Kind::Castle: {
        const float half = e.b, H = e.a;
        const float hill = 34 * (1 - (u / half) * (u / half));
        if (h < hill) {
            hit.distance = D;
            hit.open = 0;
            if (!wantColour) return true;
            const float n = Fbm3(u / 12, h / 12, 0.5f, 3, fp / 12, seed ^ 0xC1u);
            colour = Mix(Rgb{0.05f, 0.09f, 0.03f}, Rgb{0.16f, 0.15f, 0.12f}, Smoothstep(0.45f, 0.75f, n));
            facing = Facing(-u / half, c);
            break;
        }
        const bool ruins = (e.flags & 1) != 0;
        // The footing follows the hill but 3 m lower, so the walls start inside the ground. Past
        // 62 m from the middle it stays level; with half 120 that is about 21.9 m, against 31 m at
        // the centre.
        const float base = 34 * (1 - (std::min(std::fabs(u), 62.0f) / half) * (std::min(std::fabs(u), 62.0f) / half)) - 3;
        const float above = h - base;
        const float towers[] = {-58, -24, 24, 58};
        float top = -1;
        bool tower = false;
        // Order matters: the keep replaces the outer wall's top within 13 m of the middle, and the
        // towers then only raise it. With H 46 the wall is about 16.6 m, the keep 46 m and a tower
        // body 28.5 m, before battlements.
        if (std::fabs(u) < 58) top = 0.36f * H + (Fract(u / 2.6f) < 0.5f ? 1.8f : 0);
        if (std::fabs(u) < 13) top = H + (Fract(u / 2.6f) < 0.5f ? 2.0f : 0);
        for (float t : towers) {
            const float dx = std::fabs(u - t);
            if (dx < 6) {
                tower = true;
                float body = 0.62f * H;
                top = std::max(top, body + (Fract(u / 2.2f) < 0.5f ? 1.6f : 0));
                // At the tower's edge this still adds over 1.7 m, more than the 1.6 m battlement,
                // so a tower's battlement shows only on ruins. The roof colour further down starts
                // at the same 1.7 m.
                if (!ruins) top = std::max(top, body + 12 * (1 - dx / 7));  // a pointed roof
            }
        }
        if (ruins) {
            top -= Smooth3(u / 9, 0.5f, 0.5f, seed ^ 0xC2u) * 0.55f * top;
            if (above > 4 && Smooth3(u / 5, h / 5, 1.5f, seed ^ 0xC3u) > 0.68f) return false;  // breaches
        }
        if (above > top || above < -6) return false;
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        const float n = Fbm3(u / 3, h / 3, 0.5f, 3, fp / 3, seed ^ 0xC4u);
        colour = ruins ? Mix(Rgb{0.2f, 0.2f, 0.17f}, Rgb{0.33f, 0.32f, 0.27f}, n) : Mix(Rgb{0.36f, 0.34f, 0.3f}, Rgb{0.5f, 0.47f, 0.42f}, n);
        if (!ruins && tower && above > 0.62f * H + 1.7f) colour = Rgb{0.12f, 0.16f, 0.3f};
        // narrow windows, lit at night in the castle
        const float wx = FilteredPulse(u / 7.3f, 0.14f, fp / 7.3f), wy = FilteredPulse(above / 6.5f - 0.4f, 0.35f, fp / 6.5f);
        const float window = wx * wy * (above > 6 && above < top - 3 ? 1.0f : 0.0f);
        colour = Mix(colour, Rgb{0.02f, 0.02f, 0.02f}, window);
        if ((night || dusk) && !ruins) glow = Rgb{1.0f, 0.6f, 0.25f} * (window * 1.4f);
        facing = Facing(std::fabs(u) > 50 ? (u > 0 ? 0.5f : -0.5f) : 0.0f, c);
        break;
    }
    case Kind::Bridge: {
        const float deck = e.a, L = e.b;
        const bool suspension = (e.flags & 1) != 0;
        if (std::fabs(u) > L) return false;
        const float thick = suspension ? 4.0f : 2.2f;
        bool solid = h > deck - thick && h < deck;
        bool rail = h >= deck && h < deck + 1.2f && (FilteredPulse(u / 2.5f, 0.18f, fp / 2.5f) > 0.3f || h > deck + 0.95f);
        bool steel = false;
        if (suspension) {
            const float span = 0.36f * L;
            for (float t : {-span, span}) {
                if (std::fabs(u - t) < 7 + fp * 0.5f && h < deck + 140) {
                    steel = (std::fabs(u - t) > 3 || Fract(h / 35) < 0.15f) || h < deck;
                }
            }
            const float x = std::fabs(u) <= span ? u / span : 1 - (std::fabs(u) - span) / (L - span);
            // A parabola between the towers and a straight line outside them; both give deck + 138
            // at a tower, so the cable is unbroken. With a deck at 55 m it hangs at 65 m mid-span,
            // 193 m at the towers and 55 m at the ends.
            const float cable = std::fabs(u) <= span ? deck + 10 + 128 * x * x : deck + 138 * std::max(x, 0.0f);
            const float width = std::max(0.9f, fp * 0.7f);
            if (std::fabs(h - cable) < width) steel = true;
            if (h > deck && h < cable && FilteredPulse(u / 16, 0.04f, fp / 16) > 0.5f) steel = true;
        } else if (h < deck - thick && h > -1) {
            // stone arches between piers
            const float span = deck > 30 ? 60.0f : 26.0f;
            const float local = (Fract(u / span + 0.5f) - 0.5f) * span;
            const float rx = local / (span * 0.4f), ry = h / (deck - thick - 0.5f);
            // The opening is half an ellipse: for the 26 m span and a 9 m deck it is 20.8 m wide
            // and 6.3 m high, leaving 5.2 m piers and half a metre of stone over the crown. For
            // decks over 30 m the next line replaces this with plain 10 m piers.
            solid = rx * rx + ry * ry >= 1 || deck > 30;
            if (deck > 30) solid = std::fabs(local) < 5;
        }
        if (!solid && !rail && !steel) return false;
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        colour = suspension ? Rgb{0.45f, 0.09f, 0.04f} : Rgb{0.34f, 0.3f, 0.25f};
        if (!suspension && deck > 30) colour = Rgb{0.2f, 0.2f, 0.22f};
        if (rail && !solid) colour = colour * 0.6f;
        facing = Facing(0.2f, c) + 0.1f;
        if ((night || dusk) && h > deck && h < deck + 1.2f && FilteredPulse(u / 30, 0.05f, fp / 30) > 0.2f) {
            glow = Rgb{1.0f, 0.8f, 0.5f} * 1.5f;
        }
        break;
    }
    default:
        return false;
    }
    // Glow is added after the sunlight, so shade does not dim it, but it goes through the haze
    // with the rest. The clamp is needed here because the bridge adds 0.1 to its facing unclamped.
    hit.colour = Haze(colour * Light(Clamp01(facing)) + glow, D);
    return true;
}

}  // namespace service::painter
