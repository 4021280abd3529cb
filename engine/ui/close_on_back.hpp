#pragma once
// Closes a popup or a full-screen ad on "back" (Escape, a gamepad's back button: the EventSystem's
// Cancel) by a click on its close button, so that the button's own handlers run (a closed ad
// raises its closed event), or, without a button, by hiding its object. For popups that have no
// cancel handler of their own (the error and hello popups, the interstitial).

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_handlers.hpp"

namespace engine {

class CloseOnBack : public Component, public ICancelHandler {
public:
    Ref<Button> closeButton;  // optional

    void OnCancel() override;
};

}  // namespace engine
