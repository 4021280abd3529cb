#pragma once
// The remix image panel's own controls: its close button drops the remix image, and its switch
// chooses between the generated result (on) and the remix image (off) as what the scene shows.
// The switch follows the generator while the panel is shown.

#include <memory>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/toggle.hpp"

namespace vellacor {

class RuntimeGuiManager;
class VellacorSkyboxGenerator;

class RemixPanel : public engine::Component {
public:
    void OnCloseButtonClicked();
    void ToggleViewControlImage(bool newValue);
    void OnGeneratorPropertyChanged();

    // --- settings, wired by the screen builder ---
    // The screen component; kept without holding it (the screen holds this panel).
    void SetRuntimeGuiManager(const engine::Ref<RuntimeGuiManager>& manager) { _runtimeGuiManager = manager.Shared(); }
    engine::Ref<engine::Button> _closeButton;
    engine::Ref<engine::Toggle> _viewControlImageToggle;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // The generator of the screen, or none.
    VellacorSkyboxGenerator* Generator() const;

    std::weak_ptr<RuntimeGuiManager> _runtimeGuiManager;
    engine::EventHandle closeHandle_ = 0, toggleHandle_ = 0, generatorHandle_ = 0;
};

}  // namespace vellacor
