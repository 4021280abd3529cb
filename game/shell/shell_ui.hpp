#pragma once
// Pieces both shell scenes are made of. Internal to game/shell.

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/shell/ad_manager.hpp"
#include "game/shell/mute_button.hpp"

namespace game::shell_ui {

// Places `rect` with one anchor point, its pivot at the same fraction, `offset` from it.
void Pin(engine::RectTransform& rect, glm::vec2 anchor, glm::vec2 offset = {0, 0});

// "EventSystem", the receiver of pointer input.
void AddEventSystem();
// The global mute switch ("GlobalMuteButton", a round button showing the sprite).
engine::Ref<MuteButton> AddMuteButton(engine::GameObject& parent);
// "AdManager" with the interstitial marker, kept across scene loads (the one already kept, if any).
engine::Ref<AdManager> AddAdManager();
// A label with the theme's text colour, centred.
engine::Ref<engine::Label> AddText(const std::string& name, engine::GameObject& parent, const std::string& text,
                                   glm::vec2 size, float fontSize, int weight = 400);
// The menu's backdrop: a dusk sky over hills, painted at `width` x `height`.
engine::Ref<engine::Texture2D> PaintBackdrop(int width, int height);

}  // namespace game::shell_ui
