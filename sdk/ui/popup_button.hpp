#pragma once
// Opens and closes a popup object with a primary-button click, whether or not it is interactable.

#include "engine/ui/selectable.hpp"

namespace vellacor {

class PopupButton : public engine::Selectable, public engine::IPointerClickHandler {
public:
    engine::Ref<engine::GameObject> Popup;

    void TogglePopup();

    void OnPointerClick(const engine::PointerEventData& data) override;
};

}  // namespace vellacor
