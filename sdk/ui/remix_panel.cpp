#include "sdk/ui/remix_panel.hpp"

#include "engine/core/game_object.hpp"
#include "sdk/ui/runtime_gui_manager.hpp"

namespace vellacor {

void RemixPanel::OnEnable() {
    if (_closeButton) closeHandle_ = _closeButton->OnClick().Subscribe([this] { OnCloseButtonClicked(); });
    if (_viewControlImageToggle) {
        toggleHandle_ = _viewControlImageToggle->OnValueChanged().Subscribe([this](bool on) { ToggleViewControlImage(on); });
    }
    if (_runtimeGuiManager && _runtimeGuiManager->Generator()) {
        auto& generator = *_runtimeGuiManager->Generator();
        if (_viewControlImageToggle) _viewControlImageToggle->SetIsOnWithoutNotify(!generator.ViewRemixImage());
        generatorHandle_ = generator.OnPropertyChanged.Subscribe([this] { OnGeneratorPropertyChanged(); });
    }
}

void RemixPanel::OnDisable() {
    if (_closeButton) _closeButton->OnClick().Unsubscribe(closeHandle_);
    if (_viewControlImageToggle) _viewControlImageToggle->OnValueChanged().Unsubscribe(toggleHandle_);
    if (_runtimeGuiManager && _runtimeGuiManager->Generator()) {
        _runtimeGuiManager->Generator()->OnPropertyChanged.Unsubscribe(generatorHandle_);
    }
}

void RemixPanel::OnCloseButtonClicked() {
    if (_runtimeGuiManager && _runtimeGuiManager->Generator()) _runtimeGuiManager->Generator()->SetRemixImage(nullptr);
    GameObject().SetActive(false);
}

void RemixPanel::ToggleViewControlImage(bool newValue) {
    if (_runtimeGuiManager && _runtimeGuiManager->Generator()) _runtimeGuiManager->Generator()->SetViewRemixImage(!newValue);
}

void RemixPanel::OnGeneratorPropertyChanged() {
    if (_viewControlImageToggle && _runtimeGuiManager && _runtimeGuiManager->Generator()) {
        _viewControlImageToggle->SetIsOnWithoutNotify(!_runtimeGuiManager->Generator()->ViewRemixImage());
    }
}

}  // namespace vellacor
