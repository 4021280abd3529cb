#pragma once
// Base of the controls the user operates (button, toggle, slider, input field, drop-down and the
// screen widgets built on them): the interactable flag, and the state shown by tinting the target
// graphic: normal, hovered, pressed, selected or disabled. A control is interactable when its own
// flag is set and no fading group above forbids it; a non-interactable control shows the disabled
// state and ignores clicks, drags and typing.

#include <optional>

#include "engine/core/component.hpp"
#include "engine/render/color.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

// Tints (multiplied with the target graphic's colour) for each state.
struct ColorBlock {
    Color normal{0.88f, 0.88f, 0.88f, 1};
    Color highlighted{1, 1, 1, 1};
    Color pressed{0.70f, 0.70f, 0.70f, 1};
    Color selected{0.88f, 0.88f, 0.88f, 1};
    Color disabled{0.55f, 0.55f, 0.55f, 0.5f};
};

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    // The own flag and every fading group above.
    bool IsInteractable() const;

    const Ref<Graphic>& TargetGraphic() const { return targetGraphic_; }
    void SetTargetGraphic(Ref<Graphic> graphic) { targetGraphic_ = std::move(graphic); }
    const ColorBlock& Colors() const { return colors_; }
    void SetColors(const ColorBlock& colors) { colors_ = colors; }

    SelectionState CurrentSelectionState() const;
    bool IsHovered() const { return hovered_; }
    bool IsPressed() const { return pressed_; }
    // Shows a state regardless of the pointer (galleries and screenshots); none: back to normal.
    void OverrideState(std::optional<SelectionState> state) { override_ = state; }

    // Applies the state tint to the target graphic now (LateUpdate does it every frame).
    void ApplyStateTint();

    void OnPointerEnter(const PointerEventData& data) override;
    void OnPointerExit(const PointerEventData& data) override;
    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;
    void OnSelect() override { selected_ = true; }
    void OnDeselect() override { selected_ = false; }

protected:
    void OnDisable() override;
    void LateUpdate() override { ApplyStateTint(); }

private:
    bool interactable_ = true;
    bool hovered_ = false;
    bool pressed_ = false;
    bool selected_ = false;
    std::optional<SelectionState> override_;
    Ref<Graphic> targetGraphic_;
    ColorBlock colors_;
};

}  // namespace engine
