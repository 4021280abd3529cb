/*
 * Looks up the link id at the click position and opens it as a URL; a click elsewhere does
 * nothing.
 */
#include "sdk/ui/open_hyperlink.hpp"

#include "engine/core/application.hpp"

namespace vellacor {

void OpenHyperlink::OnPointerClick(const engine::PointerEventData& data) {
    if (!_text) return;
    if (auto link = _text->LinkIdAt(data.position)) engine::Application::OpenURL(*link);
}

}  // namespace vellacor
