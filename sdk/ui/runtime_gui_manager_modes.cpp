// The generator screen's modes: tabs and hints, the model version selector, the remix panel,
// likes, tips, the mesh creator, the preview spheres, the camera mode and the history toggle.
// The prompt part calls these at the points listed in runtime_gui_manager.hpp.
//
// What is here so far keeps those controls in a sound resting state (the version marks, the
// tabs' interactable flags, the history toggle); likes, tips, the mesh creator's animation and
// saving, the spheres and the camera modes are not done yet and do nothing.

#include "sdk/ui/runtime_gui_manager.hpp"

namespace vellacor {
namespace {

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void RuntimeGuiManager::WireModeControls() {
    if (_ui._model2Button) _ui._model2Button->OnClick().Subscribe([this] { SetModelVersion(SkyboxModel::Model2); });
    if (_ui._model3Button) _ui._model3Button->OnClick().Subscribe([this] { SetModelVersion(SkyboxModel::Model3); });
    if (_ui._createButton) _ui._createButton->OnClick().Subscribe([this] { OnCreateButtonClicked(); });
    if (_ui._remixButton) _ui._remixButton->OnClick().Subscribe([this] { OnRemixButtonClicked(); });
    if (_ui._historyButton) _ui._historyButton->OnClick().Subscribe([this] { ToggleHistoryPanel(); });
}

void RuntimeGuiManager::UpdateVersionSelector() {
    const SkyboxModel version = _ui._generator->ModelVersion();
    if (_ui._model2Button) _ui._model2Button->GameObject().SetActive(version != SkyboxModel::Model2);
    Show(_ui._model2Selected, version == SkyboxModel::Model2);
    if (_ui._model3Button) _ui._model3Button->GameObject().SetActive(version != SkyboxModel::Model3);
    Show(_ui._model3Selected, version == SkyboxModel::Model3);
}

void RuntimeGuiManager::SetModelVersion(SkyboxModel version) {
    _ui._generator->SetModelVersion(version);
    _ui._generator->SetRemix(false);
}

void RuntimeGuiManager::UpdateHintText() {
    if (!_ui._hintText) return;
    const auto& generator = *_ui._generator;
    _ui._hintText->SetText(generator.HasSkyboxMetadata() && generator.Remix() ? _ui._remixHint : _ui._createHint);
}

void RuntimeGuiManager::OnCreateButtonClicked() {
    _ui._generator->SetRemix(false);
    _ui._generator->SetViewRemixImage(false);
}

void RuntimeGuiManager::OnRemixButtonClicked() { _ui._generator->SetRemix(true); }

void RuntimeGuiManager::UpdateCanRemix() {
    if (!_ui._remixButton) return;
    const auto& generator = *_ui._generator;
    SetControlInteractable(*_ui._remixButton, generator.CanRemix() && generator.CurrentState() == State::Ready);
}

void RuntimeGuiManager::UpdateRemixPanel() {
    // The upload is an editor feature: hidden in our builds.
    if (_ui._uploadButton) _ui._uploadButton->GameObject().SetActive(false);
    const auto& generator = *_ui._generator;
    Show(_ui._remixImagePanel, generator.Remix() && generator.RemixImage());
    if (_ui._remixImage) _ui._remixImage->SetTexture(generator.RemixImage());
}

void RuntimeGuiManager::OnRemixUpload() {}

void RuntimeGuiManager::OnLikeToggle(bool) {}

void RuntimeGuiManager::UpdateLikeToggle() {
    if (!_ui._likeToggle) return;
    const auto& generator = *_ui._generator;
    _ui._likeToggle->SetInteractable(generator.HasSkyboxMetadata() && generator.CurrentState() == State::Ready);
    _ui._likeToggle->SetIsOnWithoutNotify(false);
}

void RuntimeGuiManager::UpdateTip() {
    if (_ui._generator->CurrentState() != State::Generating) Show(_ui._tipContainer, false);
}

void RuntimeGuiManager::OnSkyboxPropertyChanged() {
    if (!_ui._skyboxMesh) return;
    const MeshDensity density = _ui._skyboxMesh->MeshDensity();
    const std::pair<const engine::Ref<MultiToggle>*, MeshDensity> toggles[] = {
        {&_ui._lowDensityToggle, MeshDensity::Low},
        {&_ui._mediumDensityToggle, MeshDensity::Medium},
        {&_ui._highDensityToggle, MeshDensity::High},
        {&_ui._epicDensityToggle, MeshDensity::Epic},
    };
    for (const auto& [toggle, value] : toggles) {
        if (*toggle) (*toggle)->SetIsOn(density == value);
    }
    if (_ui._depthScaleSlider) _ui._depthScaleSlider->SetValue(_ui._skyboxMesh->DepthScale());
    if (_ui._savePrefabButton) _ui._savePrefabButton->GameObject().SetActive(false);
}

void RuntimeGuiManager::UpdateMeshCreatorButton() {
    if (!_ui._meshCreatorButton) return;
    bool usable = _ui._skyboxMesh && _ui._skyboxMesh->HasDepthTexture() &&
                  _ui._generator->CurrentState() == State::Ready;
    SetControlInteractable(*_ui._meshCreatorButton, usable);
}

void RuntimeGuiManager::OnMeshCreatorButtonClicked() {}

void RuntimeGuiManager::OnMeshCreatorBackButtonClicked() {}

void RuntimeGuiManager::OnSavePrefabButtonClicked() {}

void RuntimeGuiManager::OnShowSpheresToggleChanged(bool) {}

void RuntimeGuiManager::UpdateSpheres() {
    Show(_ui._spheres, false);
}

void RuntimeGuiManager::UpdateCamera() {}

void RuntimeGuiManager::ToggleHistoryPanel() {
    _ui._generator->SetRemix(false);
    _ui._generator->SetViewRemixImage(false);
    if (!_ui._historyPanel) return;
    _ui._historyPanel->SetActive(!_ui._historyPanel->ActiveSelf());
    const bool hidden = !_ui._historyPanel->ActiveSelf();
    Show(_ui._viewButton, hidden);
    Show(_ui._versionSelector, hidden);
    Show(_ui._bottomSection, hidden);
}

void RuntimeGuiManager::UpdateModesFrame(float) {}

}  // namespace vellacor
