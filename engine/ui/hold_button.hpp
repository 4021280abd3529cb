#pragma once
// A button that matters while it is held: pedals, steering buttons, the horn. OnDown fires when
// the first finger (or the mouse) presses it and OnUp when the last one lets go; IsHeld() is
// true in between. OnClick still fires for a press and release without a drag, as on any
// Button.
//
//     auto gas = gasObject->AddComponent<HoldButton>();
//     gas->OnDown().Subscribe([this] { OnGasPressed(true); });
//     gas->OnUp().Subscribe([this] { OnGasPressed(false); });
//
// Like FixedJoystick it reads engine::Input directly (every finger whose press began on it, and
// the primary mouse button when no finger is down), so a pedal and a steering button can be held
// at once with two fingers; drivers that feed only the EventSystem work through its pointer
// events, and scripts can call SetHeld(). A finger that slides off the button keeps holding it
// until it lifts. Disabling the button or its object releases it (OnUp fires).

#include <string>
#include <vector>

#include "engine/async/event.hpp"
#include "engine/ui/button.hpp"

namespace engine {

class HoldButton : public Button {
public:
    // A button like UiFactory::CreateButton's, holding.
    static Ref<HoldButton> Create(const std::string& name, engine::GameObject& parent, const std::string& caption,
                                  glm::vec2 size = {160, 64});

    Event<>& OnDown() { return onDown_; }
    Event<>& OnUp() { return onUp_; }
    bool IsHeld() const { return !holders_.empty(); }

    // Presses (true) or releases (false) the button as a script's own pointer.
    void SetHeld(bool held);

    // While held, the button also holds the input button of that name ("Jump"), so code reading
    // Input::GetButtonDown("Jump") sees the touch (from the next frame, as input does). Empty
    // for none; an unknown name throws std::invalid_argument.
    const std::string& InputButton() const { return inputButton_; }
    void SetInputButton(std::string name);

    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;

protected:
    void Update() override;
    void OnDisable() override;

private:
    static constexpr int kMousePointer = -1;
    static constexpr int kUiPointer = -2;
    static constexpr int kScriptPointer = -3;
    bool Claims(glm::vec2 screenPoint) const;
    void Hold(int pointer);
    void Unhold(int pointer);

    Event<> onDown_;
    Event<> onUp_;
    std::vector<int> holders_;
    std::string inputButton_;
};

}  // namespace engine
