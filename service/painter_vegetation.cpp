// Trees as they stand in their own plane: pines with tiers of needles, broad-leaf trees with
// round crowns on a trunk (green, autumn-coloured or in blossom), jungle giants, and palms with a
// leaning ringed trunk and drooping fronds. Shapes are written in metres (u across, h up) and
// edges are widened by the pixel's footprint so far trees thin out instead of flickering.

#include <cmath>

#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"

namespace service::painter {

// Returns false where the tree leaves the pixel uncovered. A hit always sets distance and open;
// when wantColour is off it returns before any colour work, so the shape tests must not depend on
// colour.
bool Scene::ShadeTree(const Entry& e, float, float h, V3, const Column& c, Hit& hit) const {
    const float u = e.u, H = e.a, W = e.b, D = e.distance;
    // Half a pixel's width in metres at the tree's distance, added to the half-widths below.
    const float fp = D * pixelAngle * 0.5f;
    const std::uint32_t id = e.id;
    Rgb colour;
    float facing = 0.5f;
    switch (e.kind) {
    case Kind::Pine: {
        // Also keeps 1 - rel from turning negative in the widths below.
        if (h > H) return false;
        const float trunkH = 0.1f * H;
        const float rel = (h - trunkH) / (H - trunkH);
        // Seven tiers, shifted by up to half a tier for each tree. tier climbs from 0 to 1 and
        // drops back, so the outline narrows to 60% and then springs out again, like stacked
        // skirts.
        const float tier = Fract(rel * 7 + Hash01(static_cast<std::int32_t>(id), 1, 0, 5) * 0.5f);
        float width = W * (1 - rel) * (1 - 0.4f * tier);
        // The id picks a slice of the noise, so trees differ; the modulo keeps that coordinate
        // small enough for float precision. The raggedness shrinks with the crown towards the tip.
        width += (Smooth3(u * 1.3f, h * 1.3f, static_cast<float>(id % 977u), seed ^ 0x71u) - 0.5f) * 0.5f * W * (1 - rel);
        const bool needles = rel >= 0 && std::fabs(u) < width + fp;
        // The trunk reaches up to 0.18 H, past the crown's base at 0.1 H, so it shows through
        // where the needles are ragged. A 20 m tree has a trunk half-width of 0.49 m before
        // widening.
        const bool trunk = !needles && h < trunkH * 1.8f && std::fabs(u) < 0.25f + 0.012f * H + fp;
        if (!needles && !trunk) return false;
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        if (trunk) {
            colour = {0.06f, 0.035f, 0.02f};
        } else {
            const float n = Smooth3(u * 2.2f, h * 2.2f, static_cast<float>(id % 991u), seed ^ 0x72u);
            colour = Mix(Rgb{0.012f, 0.04f, 0.02f}, Rgb{0.04f, 0.09f, 0.045f}, n) * (0.6f + 0.5f * tier);
            if (recipe.Has(Element::SnowGround)) colour = Mix(colour, Rgb{0.75f, 0.78f, 0.84f}, Smoothstep(0.55f, 0.85f, tier) * 0.8f);
            // The width can reach zero or less near the tip, so the divisor is held at 0.1.
            facing = Facing(u / std::max(width, 0.1f), c);
        }
        break;
    }
    case Kind::Broadleaf: {
        const bool jungle = (e.flags & 1) != 0;
        const float trunkTop = (jungle ? 0.55f : 0.45f) * H;
        // a crown of a few round clumps with a leafy, noisy edge
        const float j = Hash01(static_cast<std::int32_t>(id), 2, 0, 9) - 0.5f;
        // Each clump is a sideways offset and a radius in units of W, with a height as a fraction
        // of crownH between them.
        const float blobs[4][3] = {{0, 0.64f, 0.92f}, {-0.5f + j * 0.2f, 0.52f, 0.6f}, {0.5f + j * 0.2f, 0.55f, 0.6f}, {0.12f * j, 0.84f, 0.58f}};
        const float edge = (Smooth3(u * 0.9f, h * 0.9f, static_cast<float>(id % 983u), seed ^ 0x73u) - 0.5f) * 0.5f;
        float best = -1e9f, nx = 0, ny = 0;
        const float crownH = H - trunkTop * 0.65f;
        for (const auto& b : blobs) {
            const float bx = b[0] * W, by = trunkTop * 0.65f + b[1] * crownH, radius = b[2] * W;
            const float dx = (u - bx) / radius, dy = (h - by) / (radius * (jungle ? 0.7f : 0.95f));
            // 1 at a clump's centre, 0 on its rim and negative outside. The highest value wins,
            // and its offsets are kept as a rough surface normal for the light.
            const float inside = 1 - std::sqrt(dx * dx + dy * dy);
            if (inside > best) {
                best = inside;
                nx = dx;
                ny = dy;
            }
        }
        // The noise moves the rim by up to about 9% of a clump's radius. The crown is tested
        // before the trunk, so leaves cover the wood.
        const bool crown = best + edge * 0.35f + fp / W > 0;
        const bool trunk = !crown && h < trunkTop && std::fabs(u + 0.05f * h * j) < 0.3f + 0.018f * H + fp;
        if (!crown && !trunk) return false;
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        if (trunk) {
            colour = {0.07f, 0.045f, 0.025f};
            facing = Facing(u > 0 ? 0.5f : -0.5f, c);
        } else {
            const float n = Smooth3(u * 1.6f, h * 1.6f, static_cast<float>(id % 967u), seed ^ 0x74u);
            Rgb leaf = jungle ? Mix(Rgb{0.01f, 0.05f, 0.015f}, Rgb{0.04f, 0.13f, 0.03f}, n)
                              : Mix(Rgb{0.025f, 0.06f, 0.015f}, Rgb{0.08f, 0.15f, 0.03f}, n);
            // One draw for the whole tree: in autumn about 40% turn red, 40% orange and the rest
            // keep their green; in blossom about 70% flower.
            const float hue = Hash01(static_cast<std::int32_t>(id), 3, 0, 11);
            if (recipe.autumn) {
                leaf = hue < 0.4f ? Mix(Rgb{0.35f, 0.08f, 0.02f}, Rgb{0.55f, 0.18f, 0.03f}, n)
                                  : hue < 0.8f ? Mix(Rgb{0.45f, 0.2f, 0.02f}, Rgb{0.7f, 0.4f, 0.05f}, n) : leaf;
            } else if (recipe.blossom && hue < 0.7f) {
                leaf = Mix(Rgb{0.7f, 0.35f, 0.45f}, Rgb{0.95f, 0.7f, 0.8f}, n);
            }
            if (recipe.Has(Element::SnowGround)) leaf = Mix(leaf, Rgb{0.7f, 0.73f, 0.8f}, Smoothstep(-0.2f, -0.6f, ny) * 0.7f);
            colour = leaf * (0.65f + 0.5f * Clamp01(best * 2));
            facing = Clamp01(Facing(std::clamp(nx, -1.0f, 1.0f), c) - 0.25f * ny);
        }
        break;
    }
    case Kind::Palm: {
        const float lean = (Hash01(static_cast<std::int32_t>(id), 4, 0, 13) - 0.5f) * 0.55f * H;
        const float rise = Clamp01(h / H);
        // The square lets the trunk start upright and bend more with height: halfway up it has
        // moved a quarter of the lean.
        const float trunkX = lean * rise * rise;
        bool trunk = h < H && h > -1 && std::fabs(u - trunkX) < 0.24f - 0.08f * rise + fp;
        bool frond = false;
        float along = 0;
        if (!trunk) {
            const float length = 0.5f * H * (0.85f + 0.3f * Hash01(static_cast<std::int32_t>(id), 5, 0, 17));
            for (int k = 0; k < 9 && !frond; ++k) {
                // Nine fronds fan out from -25 to 205 degrees, 28.75 apart, each jittered by up to
                // 0.15 radians. The loop ends at the first frond hit.
                const float a = (-25.0f + 230.0f * static_cast<float>(k) / 8.0f) * kDeg +
                                (Hash01(static_cast<std::int32_t>(id), 6, k, 19) - 0.5f) * 0.3f;
                const float ca = std::cos(a), sa = std::sin(a);
                // A nearly vertical frond has almost no sideways reach, and s below would divide
                // by a value close to zero.
                if (std::fabs(ca) < 0.12f) continue;
                const float s = (u - lean) / (ca * length);
                if (s < 0 || s > 1) continue;
                // A rise along the frond's angle minus a droop that grows with the square of s. A
                // frond at 30 degrees climbs first and its tip is back at height H.
                const float y = H + sa * length * s - 0.5f * length * s * s;
                // Tapers towards the tip, while the fast sine notches the edge into leaflets.
                const float thick = (0.09f * length * (1 - s) + 0.015f * length) * (0.6f + 0.6f * std::fabs(std::sin(s * 47)));
                if (std::fabs(h - y) < thick + fp) {
                    frond = true;
                    along = s;
                }
            }
        }
        if (!trunk && !frond) return false;
        hit.distance = D;
        hit.open = 0;
        if (!wantColour) return true;
        if (trunk) {
            // One ring every 0.45 m; the pixel's full height, in rings, is the filter width, so
            // distant rings blur together.
            const float ring = 0.85f + 0.15f * FilteredPulse(h / 0.45f, 0.7f, fp * 2 / 0.45f + 0.01f);
            colour = Rgb{0.16f, 0.11f, 0.06f} * ring;
            facing = Facing(u - trunkX > 0 ? 0.6f : -0.6f, c);
        } else {
            colour = Mix(Rgb{0.05f, 0.12f, 0.02f}, Rgb{0.12f, 0.2f, 0.03f}, along);
            facing = Facing((u - lean) / H, c);
        }
        break;
    }
    default:
        return false;
    }
    hit.colour = Haze(colour * Light(facing), D);
    return true;
}

}  // namespace service::painter
