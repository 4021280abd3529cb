#pragma once
// A push button: OnClick fires on a primary-button click while the button is interactable.

#include "engine/async/event.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
public:
    Event<>& OnClick() { return onClick_; }

    void OnPointerClick(const PointerEventData& data) override;

private:
    Event<> onClick_;
};

}  // namespace engine
