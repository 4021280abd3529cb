#pragma once
// The game scene's way back: its button opens the "menu" scene.

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace game {

class HomeButton : public engine::Component {
public:
    engine::Ref<engine::Button> mainMenuButton;

    void ChangeScene();

protected:
    void Start() override;
};

}  // namespace game
