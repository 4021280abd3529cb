/*
 * Ties a close button and a switch to the screen's generator while the panel is enabled. OnEnable
 * subscribes and OnDisable unsubscribes with the stored handles; in between, the switch writes to
 * the generator and the generator's change event writes to the switch. The switch holds the
 * inverse of ViewRemixImage, so each direction negates the value.
 */
#include "sdk/ui/remix_panel.hpp"

#include "engine/core/game_object.hpp"
#include "sdk/ui/runtime_gui_manager.hpp"

namespace vellacor {

VellacorSkyboxGenerator* RemixPanel::Generator() const {
    auto screen = _runtimeGuiManager.lock();
    // The lock fails once the screen is freed; the second test catches one that is destroyed but
    // still referenced.
    if (!screen || screen->IsDestroyed()) return nullptr;
    return screen->Generator().Get();
}

void RemixPanel::OnEnable() {
    if (_closeButton) closeHandle_ = _closeButton->OnClick().Subscribe([this] { OnCloseButtonClicked(); });
    if (_viewControlImageToggle) {
        toggleHandle_ = _viewControlImageToggle->OnValueChanged().Subscribe([this](bool on) { ToggleViewControlImage(on); });
    }
    if (auto* generator = Generator()) {
        // Set without notifying, since the switch's handler is already attached and would write
        // the value back.
        if (_viewControlImageToggle) _viewControlImageToggle->SetIsOnWithoutNotify(!generator->ViewRemixImage());
        generatorHandle_ = generator->OnPropertyChanged.Subscribe([this] { OnGeneratorPropertyChanged(); });
    }
}

void RemixPanel::OnDisable() {
    if (_closeButton) _closeButton->OnClick().Unsubscribe(closeHandle_);
    if (_viewControlImageToggle) _viewControlImageToggle->OnValueChanged().Unsubscribe(toggleHandle_);
    if (auto* generator = Generator()) generator->OnPropertyChanged.Unsubscribe(generatorHandle_);
}

void RemixPanel::OnCloseButtonClicked() {
    if (auto* generator = Generator()) generator->SetRemixImage(nullptr);
    GameObject().SetActive(false);
}

void RemixPanel::ToggleViewControlImage(bool newValue) {
    if (auto* generator = Generator()) generator->SetViewRemixImage(!newValue);
}

void RemixPanel::OnGeneratorPropertyChanged() {
    if (auto* generator = Generator(); generator && _viewControlImageToggle) {
        _viewControlImageToggle->SetIsOnWithoutNotify(!generator->ViewRemixImage());
    }
}

}  // namespace vellacor
