#pragma once
// Closes a popup, a panel or a full-screen ad on "back": the Escape key on a desktop (the
// EventSystem hands it over when no text field takes it) or a gamepad's back button (whoever
// reads the pad calls Back()). Of those shown, only the one opened last closes, so one press
// closes the top popup and the next press the one under it. It closes with a click on its close
// button, so that the button's own handlers run (a dismissed picker picks nothing, a closed ad
// raises its closed event), or, without a button, by hiding its object.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace engine {

class CloseOnBack : public Component {
public:
    Ref<Button> closeButton;  // optional

    // Closes the one shown that opened last; false when none is shown.
    static bool Back();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static std::vector<Ref<CloseOnBack>>& Shown();
};

}  // namespace engine
