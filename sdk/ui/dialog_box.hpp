#pragma once
// A confirmation dialog over a screen-covering backdrop: a headline, a body, a confirm button
// and an optional cancel button. Each ShowDialog replaces the click handlers of the previous
// one, so only the latest caller's actions run, whichever way the dialog closes.

#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/label.hpp"

namespace vellacor {

class DialogBox : public engine::Component, public engine::ICancelHandler {
public:
    // Escape: the cancel button's action when the dialog has one; a dialog without it stays.
    void OnCancel() override;
    const engine::Ref<engine::Label>& HeadlineText() const { return _headlineText; }
    void SetHeadlineText(engine::Ref<engine::Label> label) { _headlineText = std::move(label); }
    const engine::Ref<engine::Label>& BodyText() const { return _bodyText; }
    void SetBodyText(engine::Ref<engine::Label> label) { _bodyText = std::move(label); }
    const engine::Ref<engine::Button>& ConfirmButton() const { return _confirmButton; }
    void SetConfirmButton(engine::Ref<engine::Button> button) { _confirmButton = std::move(button); }
    const engine::Ref<engine::Button>& CancelButton() const { return _cancelButton; }
    void SetCancelButton(engine::Ref<engine::Button> button) { _cancelButton = std::move(button); }
    const engine::Ref<engine::GameObject>& Scrim() const { return _scrim; }
    void SetScrim(engine::Ref<engine::GameObject> scrim) { _scrim = std::move(scrim); }

    // Shows the backdrop and the dialog. `onConfirm` is required (std::invalid_argument when
    // empty); without `onCancel` the cancel button is hidden.
    void ShowDialog(const std::string& headline, const std::string& body, std::function<void()> onConfirm,
                    std::function<void()> onCancel = {});
    // Removes every click listener of both buttons and hides the backdrop and the dialog.
    void HideDialog();

private:
    void RemoveListeners();

    engine::Ref<engine::Label> _headlineText;
    engine::Ref<engine::Label> _bodyText;
    engine::Ref<engine::Button> _confirmButton;
    engine::Ref<engine::Button> _cancelButton;
    engine::Ref<engine::GameObject> _scrim;
};

}  // namespace vellacor
