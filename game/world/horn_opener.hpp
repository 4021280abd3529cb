#pragma once
// Opens and closes the horn panel from one button; the panel starts hidden.

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace game {

class HornOpener : public engine::Component {
public:
    engine::Ref<engine::GameObject> HornPanel;
    engine::Ref<engine::Button> HornOpenButton;
    bool isHornVisible = false;

    void ToggleHornVisibility();

protected:
    void Start() override;
};

}  // namespace game
