/*
 * Supplies helpers for building scenes: placing rects, creating shared objects and labels, and
 * painting a background. The event system and the ad manager are looked up before they are
 * created, so a scene can ask for them without knowing whether an earlier one already did. The
 * background is computed pixel by pixel, layering sky, glow and hills from back to front.
 */
#include "game/shell/shell_ui.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_manager.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"
#include "game/shell/interstitial.hpp"

namespace game::shell_ui {

// Since the pivot equals the anchor, the offset is a margin that does not depend on the rect's
// size: anchor {1, 0.5} with offset {-20, 0} leaves the right edge 20 units inside the parent's
// right edge.
void Pin(engine::RectTransform& rect, glm::vec2 anchor, glm::vec2 offset) {
    rect.SetAnchors(anchor, anchor);
    rect.SetPivot(anchor);
    rect.SetAnchoredPosition(offset);
}

void AddEventSystem() {
    if (!engine::EventSystem::Current()) engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
}

engine::Ref<MuteButton> AddMuteButton(engine::GameObject& parent) {
    auto image = engine::UiFactory::CreatePanel("GlobalMuteButton", parent, {56, 56}, engine::UiTheme::Text());
    auto& object = image->GameObject();
    auto button = object.AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    return object.AddComponent<MuteButton>();
}

engine::Ref<AdManager> AddAdManager() {
    // One manager for the app's life: the banner stays up and the interstitials keep their
    // rhythm across scene changes.
    if (auto kept = engine::SceneManager::DontDestroyOnLoadScene().FindRoot("AdManager")) {
        // A kept object that lacks the component does not count, and a new manager is made below.
        if (auto manager = kept->GetComponent<AdManager>()) return manager;
    }
    auto object = engine::GameObject::Create("AdManager");
    object->AddComponent<Interstitial>();
    auto manager = object->AddComponent<AdManager>();
    // Moves the object to where the lookup above will find it on the next call.
    engine::SceneManager::DontDestroyOnLoad(*object);
    return manager;
}

engine::Ref<engine::Label> AddText(const std::string& name, engine::GameObject& parent, const std::string& text,
                                   glm::vec2 size, float fontSize, int weight) {
    auto label = engine::UiFactory::CreateLabel(name, parent, text, size, fontSize);
    label->SetFontWeight(weight);
    label->SetAlignment(engine::TextAlignment::Center);
    return label;
}

engine::Ref<engine::Texture2D> PaintBackdrop(int width, int height) {
    // Rows bottom first, as textures keep them.
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    for (int y = 0; y < height; ++y) {
        // Dividing by one less than the size makes the last row exactly 1, so height, and likewise
        // width, must be at least 2.
        const float v = float(y) / float(height - 1);  // 0 bottom, 1 top
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width - 1);
            // Dusk: warm at the horizon, deep blue above.
            const float t = std::clamp((v - 0.3f) / 0.7f, 0.0f, 1.0f);
            // t stays 0 up to v = 0.3. The exponents below 1 make red and green fade faster than
            // blue just above the horizon: at v = 0.65, t is 0.5, but red has already gone 0.66 of
            // the way, to about 0.40.
            float r = mix(1.00f, 0.09f, std::pow(t, 0.6f)), g = mix(0.62f, 0.13f, std::pow(t, 0.5f)),
                  b = mix(0.42f, 0.32f, t);
            // A low sun glow.
            const float glow = std::exp(-((u - 0.68f) * (u - 0.68f) * 18 + (v - 0.34f) * (v - 0.34f) * 60));
            // Channels can pass 1 near the sun's centre, and the clamp before the byte conversion
            // brings them back.
            r += 0.6f * glow, g += 0.45f * glow, b += 0.2f * glow;
            // Two bands of hills.
            const float far = 0.27f + 0.05f * std::sin(u * 9.0f + 1.3f) + 0.025f * std::sin(u * 23.0f);
            const float nearHill = 0.17f + 0.06f * std::sin(u * 5.0f + 0.4f) + 0.02f * std::sin(u * 17.0f + 2);
            // Soft edges, about a pixel wide, so the hills do not show steps.
            const float pixel = 1.0f / float(height);
            // A pixel exactly at the ridge height gets 0.5, and half a pixel below or above it
            // gives 1 or 0.
            const float inFar = std::clamp((far - v) / pixel + 0.5f, 0.0f, 1.0f);
            const float inNear = std::clamp((nearHill - v) / pixel + 0.5f, 0.0f, 1.0f);
            // The far band goes first so that the near one, mixed in next, covers it where they
            // overlap.
            r = mix(r, 0.30f, inFar), g = mix(g, 0.20f, inFar), b = mix(b, 0.32f, inFar);
            r = mix(r, 0.13f, inNear), g = mix(g, 0.10f, inNear), b = mix(b, 0.18f, inNear);
            auto* p = &rgba[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(std::clamp(r, 0.0f, 1.0f) * 255);
            p[1] = std::uint8_t(std::clamp(g, 0.0f, 1.0f) * 255);
            p[2] = std::uint8_t(std::clamp(b, 0.0f, 1.0f) * 255);
            p[3] = 255;
        }
    }
    auto texture = engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGBA32, std::move(rgba));
    texture->SetName("MenuBackdrop");
    return texture;
}

}  // namespace game::shell_ui
