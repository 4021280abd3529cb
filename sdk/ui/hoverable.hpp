/*
 * Turns the engine's pointer enter and exit calls into a flag that can be polled and into events:
 * one carries the new state, the other two each stand for one direction.
 */
#pragma once
// Reports when the pointer enters and leaves its object.

#include "engine/async/event.hpp"
#include "engine/core/component.hpp"
#include "engine/ui/event_handlers.hpp"

namespace vellacor {

class Hoverable : public engine::Component, public engine::IPointerEnterHandler, public engine::IPointerExitHandler {
public:
    engine::Event<bool> OnHoverChanged;
    engine::Event<> OnHover;
    engine::Event<> OnUnhover;

    bool IsHovered() const { return _isHovered; }

    void OnPointerEnter(const engine::PointerEventData& data) override;
    void OnPointerExit(const engine::PointerEventData& data) override;

private:
    bool _isHovered = false;
};

}  // namespace vellacor
