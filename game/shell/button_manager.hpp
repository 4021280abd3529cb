#pragma once
// The menu's two links: the scene-change button opens the "game" scene, the profile button opens
// the maker's page (a setting) in the system browser.

#include <string>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "game/shell/shell_settings.hpp"

namespace game {

class ButtonManager : public engine::Component {
public:
    engine::Ref<engine::Button> sceneChangeButton;
    engine::Ref<engine::Button> linkedinButton;
    std::string profileUrl = ShellSettings::kProfileUrl;

    void ChangeScene();
    void OpenLinkedIn();

protected:
    void Start() override;
};

}  // namespace game
