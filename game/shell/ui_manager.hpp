#pragma once
// The slide-out side panel of the game scene (its designers call it UİManager, with the Turkish
// capital dotted I). At start the panel is hidden and the triangle button sits at
// closedPosition with no rotation; TogglePanel() shows the panel, moves the button to
// openPosition and turns it half a turn about the screen axis (the triangle points the other
// way), and the next call undoes both.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/rect_transform.hpp"

namespace game {

class UIManager : public engine::Component {
public:
    engine::Ref<engine::Button> triangleButton;
    engine::Ref<engine::GameObject> rightPanel;
    engine::Ref<engine::RectTransform> triangleButtonTransform;
    glm::vec2 closedPosition{50, -50};
    glm::vec2 openPosition{-50, -50};
    bool isPanelVisible = false;

    void TogglePanel();

protected:
    void Start() override;

private:
    void Apply();
};

}  // namespace game
