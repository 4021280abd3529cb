#pragma once
// Opens the link under a click in the rich-text label on the same object in the system browser.

#include "engine/core/component.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/label.hpp"

namespace vellacor {

class OpenHyperlink : public engine::Component, public engine::IPointerClickHandler {
public:
    void OnPointerClick(const engine::PointerEventData& data) override;

protected:
    void Awake() override { _text = GetComponent<engine::Label>(); }

private:
    engine::Ref<engine::Label> _text;
};

}  // namespace vellacor
