#include "apps/vellacor-app/starting_sky.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/async/worker_pool.hpp"
#include "engine/core/log.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "service/panorama_painter.hpp"

namespace vellacor::app {
namespace {

constexpr int kPanoramaWidth = 2048;  // four faces of kFaceSize around the horizon
constexpr int kFaceSize = 512;

// The painted panorama, bottom row first as textures want it. Runs on a worker thread.
std::vector<std::uint8_t> PaintPanorama() {
    const int height = kPanoramaWidth / 2;
    service::PanoramaPainter painter(service::SceneRecipe::FromText("clear sky over green hills", "", {}), 1);
    std::vector<std::uint8_t> rgb = painter.PaintRgb8(kPanoramaWidth);  // top row first
    std::vector<std::uint8_t> bottomFirst(rgb.size());
    const std::size_t row = std::size_t(kPanoramaWidth) * 3;
    for (int y = 0; y < height; ++y) {
        std::memcpy(&bottomFirst[std::size_t(y) * row], &rgb[std::size_t(height - 1 - y) * row], row);
    }
    return bottomFirst;
}

}  // namespace

engine::Ref<engine::Cubemap> StartingSky::MakeGradient() {
    // The painted sky's colours, roughly: deep blue overhead, pale at the horizon, green below.
    const int width = 64, height = 32;
    struct Stop {
        float elevation;  // -1 (down) to 1 (up)
        float r, g, b;
    };
    static constexpr Stop kStops[] = {{-1.0f, 52, 78, 38},    {-0.05f, 92, 122, 64}, {0.0f, 196, 212, 222},
                                      {0.25f, 122, 166, 214}, {1.0f, 46, 92, 170}};
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {  // bottom row first
        const float elevation = std::sin((float(y) + 0.5f) / float(height) * 3.14159265f - 1.57079633f);
        std::size_t i = 1;
        while (i + 1 < std::size(kStops) && kStops[i].elevation < elevation) ++i;
        const Stop& a = kStops[i - 1];
        const Stop& b = kStops[i];
        const float t = std::clamp((elevation - a.elevation) / (b.elevation - a.elevation), 0.0f, 1.0f);
        const std::uint8_t colour[3] = {std::uint8_t(a.r + (b.r - a.r) * t), std::uint8_t(a.g + (b.g - a.g) * t),
                                        std::uint8_t(a.b + (b.b - a.b) * t)};
        for (int x = 0; x < width; ++x) std::memcpy(&pixels[(std::size_t(y) * width + std::size_t(x)) * 3], colour, 3);
    }
    auto panorama = engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGB24, std::move(pixels));
    auto cube = PanoramicToCubemap::Convert(panorama, 16);
    cube->SetName("Starting sky (gradient)");
    engine::Object::Destroy(panorama);
    return cube;
}

void StartingSky::SetMaterials(engine::Ref<engine::Material> sky, engine::Ref<engine::Material> depth) {
    sky_ = std::move(sky);
    depth_ = std::move(depth);
    gradient_ = sky_ ? sky_->GetTexture("_Tex") : nullptr;
}

void StartingSky::Start() {
    StartRoutine([this]() -> engine::Routine {
        // After the first frame is on screen: the painting must not hold it back.
        co_await engine::EndOfFrame{};
        auto paint = [] { return PaintPanorama(); };
        std::vector<std::uint8_t> pixels;
        try {
            pixels = co_await engine::Run(paint);
        } catch (const std::exception& error) {
            engine::Log::Error(std::string("the starting sky could not be painted: ") + error.what());
            painted_ = true;
            co_return;
        }
        auto panorama = engine::Texture2D::FromPixels(kPanoramaWidth, kPanoramaWidth / 2, engine::TextureFormat::RGB24,
                                                      std::move(pixels));
        auto cube = PanoramicToCubemap::Convert(panorama, kernel_, kFaceSize);
        engine::Object::Destroy(panorama);
        cube->SetName("Starting sky");
        Apply(cube);
    });
}

void StartingSky::Apply(const engine::Ref<engine::Cubemap>& cube) {
    if (sky_ && sky_->GetTexture("_Tex") == gradient_) sky_->SetTexture("_Tex", cube);
    if (depth_ && depth_->GetTexture("_MainTex") == gradient_) depth_->SetTexture("_MainTex", cube);
    // The gradient stays: a copy of either material made meanwhile may still show it (it is a
    // few kilobytes).
    painted_ = true;
}

}  // namespace vellacor::app
