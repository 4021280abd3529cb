#pragma once
// The switch of all sound: ToggleMute() pauses or resumes the global audio listener, so every
// sound stops, including those started while muted. The button's image (on the same object)
// shows the "mute" sprite while muted and the "unmute" sprite otherwise; both sprites are loaded
// by name from the app's resources when the component starts. Missing parts are reported once
// at start and the button keeps working with what it has.
//
// The global pause outlives scenes, so at start the button takes its state from it (it never
// changes it at start): a scene opened while sound is paused shows the muted state, and one
// press turns the sound back on.

#include "engine/core/component.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/sprite.hpp"

namespace game {

class MuteButton : public engine::Component {
public:
    bool isMuted = false;
    engine::Ref<engine::Image> buttonImage;
    engine::Ref<engine::Sprite> unmuteSprite;
    engine::Ref<engine::Sprite> muteSprite;

    void ToggleMute();

protected:
    void Start() override;
};

}  // namespace game
