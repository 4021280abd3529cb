/*
 * Shows a confirmation dialog and routes its answers. ShowDialog binds the caller's actions to the
 * buttons, and each answer runs its action and then HideDialog, which drops both bindings.
 */
#include "sdk/ui/dialog_box.hpp"

#include <stdexcept>

#include "engine/core/game_object.hpp"

namespace vellacor {

void DialogBox::RemoveListeners() {
    if (_confirmButton) _confirmButton->OnClick().Clear();
    if (_cancelButton) _cancelButton->OnClick().Clear();
}

void DialogBox::ShowDialog(const std::string& headline, const std::string& body, std::function<void()> onConfirm,
                           std::function<void()> onCancel) {
    // Checked before anything changes, so a rejected call leaves an open dialog and its actions as
    // they were.
    if (!onConfirm) throw std::invalid_argument("DialogBox::ShowDialog needs a confirm action");
    // A dialog shown again before it was answered forgets the earlier actions.
    RemoveListeners();
    if (_scrim) _scrim->SetActive(true);
    GameObject().SetActive(true);
    if (_headlineText) _headlineText->SetText("<font-weight=\"500\">" + headline + "</font-weight>");
    if (_bodyText) _bodyText->SetText(body);
    if (_confirmButton) {
        _confirmButton->OnClick().Subscribe([this, confirm = std::move(onConfirm)] {
            confirm();
            HideDialog();
        });
    }
    if (_cancelButton) {
        // Set on each call, so a cancel button hidden by one dialog returns for the next that has
        // a cancel action.
        _cancelButton->GameObject().SetActive(static_cast<bool>(onCancel));
        if (onCancel) {
            _cancelButton->OnClick().Subscribe([this, cancel = std::move(onCancel)] {
                cancel();
                HideDialog();
            });
        }
    }
}

void DialogBox::HideDialog() {
    RemoveListeners();
    if (_scrim) _scrim->SetActive(false);
    GameObject().SetActive(false);
}

void DialogBox::OnCancel() {
    // Raising the click event takes the same path as a press, including the hiding.
    if (_cancelButton && _cancelButton->GameObject().ActiveInHierarchy()) _cancelButton->OnClick().Raise();
}

}  // namespace vellacor
