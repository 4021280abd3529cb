/*
 * Gives the generator tests their inputs and a way to watch the outcome: Style and SolidTexture
 * build data in memory, while Events subscribes to a generator and logs what it raises. An Events
 * object has to be made before the action under test, since it sees nothing raised earlier, and it
 * must be destroyed before its generator.
 */
#pragma once
// Small helpers shared by the generator tests: styles made by hand, a recorder of the generator's
// events, and textures of one colour.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/texture_2d.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/skybox/skybox_style.hpp"

namespace generator_test {

using State = vellacor::VellacorSkyboxGenerator::State;

// The name is derived from the id, so Style(7) is called "Style 7". Leaving members out passes
// nullopt, which stays distinct from an empty list.
inline vellacor::SkyboxStylePtr Style(std::int32_t id, std::string status = {},
                                      std::optional<std::vector<vellacor::SkyboxStylePtr>> members = std::nullopt,
                                      vellacor::SkyboxModel model = vellacor::SkyboxModel::Model3) {
    return std::make_shared<const vellacor::SkyboxStyle>(
        "Style " + std::to_string(id), id, "skybox", "", std::nullopt, std::nullopt, "", "", 0, false,
        false, false, std::move(status), model, std::nullopt, std::move(members));
}

// Counts and records what the generator raises while it lives.
struct Events {
    explicit Events(vellacor::VellacorSkyboxGenerator& generator) : generator_(generator) {
        stateHandle_ = generator.OnStateChanged.Subscribe([this](State state) {
            states.push_back(state);
            // Read inside the handler, so entry i is the progress at the moment of states[i], not
            // the final value.
            progressAtState.push_back(generator_.PercentageCompleted());
        });
        errorHandle_ = generator.OnErrorChanged.Subscribe([this] { ++errorChanges; });
        propertyHandle_ = generator.OnPropertyChanged.Subscribe([this] { ++propertyChanges; });
    }
    // The handlers capture this, so they must be gone before the counters they write to are.
    ~Events() {
        generator_.OnStateChanged.Unsubscribe(stateHandle_);
        generator_.OnErrorChanged.Unsubscribe(errorHandle_);
        generator_.OnPropertyChanged.Unsubscribe(propertyHandle_);
    }
    // A copy would hold the same handles and unsubscribe them a second time, while the handlers
    // kept writing to the first object.
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    std::vector<State> states;
    std::vector<float> progressAtState;
    int errorChanges = 0;
    int propertyChanges = 0;

private:
    vellacor::VellacorSkyboxGenerator& generator_;
    engine::EventHandle stateHandle_ = 0;
    engine::EventHandle errorHandle_ = 0;
    engine::EventHandle propertyHandle_ = 0;
};

inline engine::Ref<engine::Texture2D> SolidTexture(int width, int height, std::uint8_t r, std::uint8_t g,
                                                   std::uint8_t b) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    return engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGBA32, std::move(pixels));
}

}  // namespace generator_test
