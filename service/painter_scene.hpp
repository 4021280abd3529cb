#pragma once
// The painter's working picture of one scene, shared by its parts: the palette and sun, the
// composition around the horizon (where the sea, the landmark, the river and the road lie), and
// per column of the panorama the things that stand in it, nearest first. Everything upright is
// drawn in the plane of its own distance: a pixel's height above the ground there is
// h = eye + distance * tan(elevation), so shapes are written in metres and the same shapes give
// the depth map, their reflections in water and their silhouettes.
// Internal to the painter; the public face is PanoramaPainter.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "service/scene_recipe.hpp"

namespace service {
class SkyCloudMap;
}

namespace service::painter {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr float kDeg = kPi / 180;
constexpr float kEye = 2;  // metres above the ground or the water
constexpr float kNearest = kEye;
constexpr float kFarthest = 20000;
constexpr int kProfileSize = 8192;

struct V3 {
    float x, y, z;
};
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Normalize(V3 v) {
    float inv = 1 / std::sqrt(Dot(v, v));
    return {v.x * inv, v.y * inv, v.z * inv};
}
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Smoothstep(float a, float b, float v) {
    float t = Clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}
inline float Fract(float v) { return v - std::floor(v); }
inline float Luma(Rgb c) { return c.r * 0.2126f + c.g * 0.7152f + c.b * 0.0722f; }
// The signed difference of two angles, in [-pi, pi).
inline float AngleDiff(float a, float b) {
    float d = std::fmod(a - b + kPi, kTwoPi);
    if (d < 0) d += kTwoPi;
    return d - kPi;
}

// A periodic profile around the horizon in [0, 1], kProfileSize samples.
using Profile = std::vector<float>;
Profile CircleProfile(float radius, int octaves, bool ridged, std::uint32_t seed);
inline float SampleProfile(const Profile& profile, float turn) {
    float t = Fract(turn) * kProfileSize;
    auto i = static_cast<int>(t);
    float f = t - static_cast<float>(i);
    float a = profile[static_cast<std::size_t>(i & (kProfileSize - 1))];
    float b = profile[static_cast<std::size_t>((i + 1) & (kProfileSize - 1))];
    return a + (b - a) * f;
}

struct Profiles {
    Profile farRidge, nearRidge, hills, dunes, coast, cover, canyon;
};

struct Palette {
    Rgb zenith, horizon, sunColour, sunGlow, ambient, cloudLit, cloudShadow, fog;
    V3 sunDir;
    float sunRadius = 0, sunIntensity = 0, sunLight = 0, sunCosRadius = 0, sunAngle = 0;
    float hazeRange = 9000;  // metres at which the air hides about two thirds of a colour
    bool moon = false;
};

Palette MakePalette(const SceneRecipe& recipe, std::uint32_t seed);

// What stands in a column.
enum class Kind : std::uint8_t {
    Pine, Broadleaf, Palm, Building, House, Castle, Bridge,
    FarRidge, NearRidge, Hills, Dunes, Canyon, Cliffs, Island, Volcano
};

struct Entry {
    Kind kind;
    std::uint8_t flags;  // per kind: ruins, church, neon, suspension, ...
    float distance;      // metres
    float topT;          // tan of the highest elevation it reaches in this column
    float u;             // metres across from its centre line (upright things)
    float a, b;          // per kind: height and half width, or profile height and slope
    std::uint32_t id;
};

constexpr int kMaxEntries = 20;

struct Column {
    float angle = 0;      // the view direction's angle around the vertical, atan2(x, z)
    float turn = 0;       // 0..1 around the panorama from its left edge
    float topT = -1e9f;   // above this nothing stands: the sky
    float seaFrom = 1e9f;   // the open water begins this far away
    float landFrom = 1e9f;  // and ends at a far shore this far away
    float lakeNear = 0, lakeFar = 0;
    int count = 0;
    std::array<Entry, kMaxEntries> entries;

    void Add(const Entry& e) {
        if (count == kMaxEntries) {
            if (entries[kMaxEntries - 1].distance <= e.distance) return;
            --count;
        }
        int i = count++;
        while (i > 0 && entries[static_cast<std::size_t>(i - 1)].distance > e.distance) {
            entries[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i - 1)];
            --i;
        }
        entries[static_cast<std::size_t>(i)] = e;
        topT = std::max(topT, e.topT);
    }
};

// What a view ray meets.
struct Hit {
    Rgb colour;
    float distance;  // metres; infinity for the sky
    float open;      // how much of the star field shows through (sky only)
};

struct Scene {
    const SceneRecipe& recipe;
    std::uint32_t seed;
    Palette pal;
    const Profiles& profiles;
    bool wantColour = true;
    float pixelAngle = 0.002f;            // radians covered by one pixel
    const SkyCloudMap* clouds = nullptr;  // none: a clear sky
    // composition: directions (view angles) of what the scene is arranged around
    float heroAngle = 0, seaAngle = 0, riverAngle = 0, roadAngle = 0, auroraAngle = 0;
    float viewAngle = 0;  // the world direction the middle of the panorama looks along
    V3 galaxyPole{0, 1, 0};
    V3 planetDir{0, 1, 0};
    bool ground = true;

    Column MakeColumn(float angle, float turn) const;
    Hit Trace(V3 d, float t, const Column& c) const;

    // sky
    // `open` (when given) receives how much of the star field shows through at `d`
    Rgb Sky(V3 d, float* open = nullptr) const;
    Rgb SkyGradient(V3 d) const;
    // the ground plane and water under a ray that meets it `distance` away
    Rgb Ground(V3 d, float t, float distance, const Column& c) const;
    Rgb Water(V3 d, float t, float distance, const Column& c, int body) const;
    // 0 none, 1 sea, 2 lake, 3 river
    int WaterAt(float px, float pz, float distance, const Column& c) const;
    float RiverOffset(float px, float pz) const;
    float RoadOffset(float px, float pz) const;
    // things standing in a column: shape test at height h, and colour when wanted
    bool ShadeEntry(const Entry& e, float t, float h, V3 d, const Column& c, Hit& hit) const;
    bool ShadeTerrain(const Entry& e, float t, float h, V3 d, const Column& c, Hit& hit) const;
    bool ShadeStructure(const Entry& e, float t, float h, V3 d, const Column& c, Hit& hit) const;
    bool ShadeTree(const Entry& e, float t, float h, V3 d, const Column& c, Hit& hit) const;

    // light falling on a surface whose brightness towards the sun is `facing` (0..1)
    Rgb Light(float facing) const;
    Rgb Haze(Rgb c, float distance) const;
    // how much a face turned `side` (-1 left .. 1 right of the view line) is lit, in the column
    float Facing(float side, const Column& c) const;
    bool NightLike() const { return recipe.time == TimeOfDay::Night || recipe.time == TimeOfDay::Dusk; }
};

}  // namespace service::painter
