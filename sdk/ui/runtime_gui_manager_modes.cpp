// The generator screen's modes: tabs with their sliding underline, hint line and Edit tooltip,
// the model version selector, the remix panel, likes and tips backed by the service, the mesh
// creator (densities, depth with its short animation, save), the preview spheres with their
// reflection probes, the camera mode and the history toggle. The prompt part calls these at the
// points listed in runtime_gui_manager.hpp.

#include <algorithm>

#include "engine/core/application.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_world.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "sdk/ui/hoverable.hpp"
#include "sdk/ui/runtime_gui_manager.hpp"

namespace vellacor {
namespace {

// Takes a null object quietly, so callers can pass optional parts of the screen without a check of
// their own.
void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// False for a missing button and for one without a Hoverable, so UpdateHintText can ask about each
// tab in turn without guards.
bool Hovered(const engine::Ref<engine::Button>& button) {
    if (!button) return false;
    auto hoverable = button->GameObject().GetComponent<Hoverable>();
    return hoverable && hoverable->IsHovered();
}

// Searches on from the place of the last cut, since the following text has moved up to it: cutting
// "<p>" from "<p>a<p>b" finds it at 0, then at 1, and leaves "ab". The part must not be empty, or
// the search would match the same place without end.
void RemoveAll(std::string& text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// The service answers "There is no skybox tips!" when it has none: not a failure worth a line.
bool IsNoTipAnswer(const std::exception_ptr& error) {
    // An exception_ptr can't be inspected directly, so the error is thrown again here just to
    // learn its type. Errors other than RestException, and answers without a body, count as real
    // failures.
    try {
        std::rethrow_exception(error);
    } catch (const RestException& rest) {
        const auto& body = rest.RestResponse().Body();
        return body && body->find("There is no skybox tips!") != std::string::npos;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Connects the controls to their handlers. A control may be absent from the screen, so each is
// tested before it is used. The handlers capture this and look up the mesh when they fire, not
// now, so a mesh assigned later still gets the values.
void RuntimeGuiManager::WireModeControls() {
    if (_ui._model2Button) _ui._model2Button->OnClick().Subscribe([this] { SetModelVersion(SkyboxModel::Model2); });
    if (_ui._model3Button) _ui._model3Button->OnClick().Subscribe([this] { SetModelVersion(SkyboxModel::Model3); });
    if (_ui._createButton) _ui._createButton->OnClick().Subscribe([this] { OnCreateButtonClicked(); });
    if (_ui._remixButton) _ui._remixButton->OnClick().Subscribe([this] { OnRemixButtonClicked(); });
    if (_ui._likeToggle) _ui._likeToggle->OnValueChanged().Subscribe([this](bool on) { OnLikeToggle(on); });
    if (_ui._uploadButton) _ui._uploadButton->OnClick().Subscribe([this] { OnRemixUpload(); });
    // The hint depends on which of the four is hovered, so both entering and leaving one recompute
    // it from scratch; the bool that comes with the event isn't needed.
    for (const auto* button : {&_ui._createButton, &_ui._remixButton, &_ui._editButton, &_ui._meshCreatorButton}) {
        if (!*button) continue;
        if (auto hoverable = (*button)->GameObject().GetComponent<Hoverable>())
            hoverable->OnHoverChanged.Subscribe([this](bool) { UpdateHintText(); });
    }
    if (_ui._meshCreatorButton) _ui._meshCreatorButton->OnClick().Subscribe([this] { OnMeshCreatorButtonClicked(); });
    if (_ui._showSpheresToggle) _ui._showSpheresToggle->OnValueChanged.Subscribe([this](bool on) { OnShowSpheresToggleChanged(on); });
    if (_ui._meshCreatorBackButton) _ui._meshCreatorBackButton->OnClick().Subscribe([this] { OnMeshCreatorBackButtonClicked(); });
    const std::pair<const engine::Ref<MultiToggle>*, MeshDensity> densities[] = {
        {&_ui._lowDensityToggle, MeshDensity::Low},
        {&_ui._mediumDensityToggle, MeshDensity::Medium},
        {&_ui._highDensityToggle, MeshDensity::High},
        {&_ui._epicDensityToggle, MeshDensity::Epic},
    };
    // The density is copied into the handler under a new name because the table is local to this
    // method and is gone by the time a toggle is turned on.
    for (const auto& [toggle, density] : densities) {
        if (!*toggle) continue;
        (*toggle)->OnTurnedOn.Subscribe([this, value = density] {
            if (_ui._skyboxMesh) _ui._skyboxMesh->SetMeshDensity(value);
        });
    }
    if (_ui._depthScaleSlider) {
        _ui._depthScaleSlider->OnValueChanged().Subscribe([this](float value) {
            if (_ui._skyboxMesh) _ui._skyboxMesh->SetDepthScale(value);
        });
    }
    if (_ui._savePrefabButton) _ui._savePrefabButton->OnClick().Subscribe([this] { OnSavePrefabButtonClicked(); });
    if (_ui._historyButton) _ui._historyButton->OnClick().Subscribe([this] { ToggleHistoryPanel(); });
}

// ---- Model version and tabs ----

void RuntimeGuiManager::UpdateVersionSelector() {
    // Each version has a button and a "selected" marker, of which one is visible at a time. With
    // Model3 current, the Model2 button and the Model3 marker show, so the version in use can't be
    // pressed again.
    const SkyboxModel version = _ui._generator->ModelVersion();
    if (_ui._model2Button) _ui._model2Button->GameObject().SetActive(version != SkyboxModel::Model2);
    Show(_ui._model2Selected, version == SkyboxModel::Model2);
    if (_ui._model3Button) _ui._model3Button->GameObject().SetActive(version != SkyboxModel::Model3);
    Show(_ui._model3Selected, version == SkyboxModel::Model3);
}

// Picking a version also leaves remix mode. The selector itself is not touched here;
// UpdateVersionSelector reads the version back from the generator.
void RuntimeGuiManager::SetModelVersion(SkyboxModel version) {
    _ui._generator->SetModelVersion(version);
    _ui._generator->SetRemix(false);
}

void RuntimeGuiManager::UpdateHintText() {
    const auto& generator = *_ui._generator;
    engine::Ref<engine::Label> tooltipLabel =
        _ui._modeTooltip ? _ui._modeTooltip->GetComponentInChildren<engine::Label>(true) : nullptr;
    // Cleared first because the text doubles as the visibility flag: only the Edit branch fills it
    // in, and the last line hides a tooltip whose label is still empty.
    if (tooltipLabel) tooltipLabel->SetText("");

    // A hovered tab decides the hint, tested in a fixed order. With none hovered it follows the
    // mode: the remix hint needs both skybox metadata and remix switched on, and everything else
    // falls back to the create hint.
    const std::string* hint = &_ui._createHint;
    if (Hovered(_ui._createButton)) {
        hint = &_ui._createHint;
    } else if (Hovered(_ui._remixButton)) {
        hint = &_ui._remixHint;
    } else if (Hovered(_ui._editButton)) {
        hint = &_ui._editHint;
        if (tooltipLabel) {
            tooltipLabel->SetText(generator.ModelVersion() == SkyboxModel::Model3 ? std::string(EditTooltipModel3)
                                                                                   : std::string(EditTooltip));
        }
        // The tooltip is moved under the Edit button so that it is placed relative to it.
        if (_ui._modeTooltip && _ui._editButton) _ui._modeTooltip->Transform().SetParent(&_ui._editButton->Transform(), false);
    } else if (Hovered(_ui._meshCreatorButton)) {
        hint = &_ui._meshCreatorHint;
    } else if (generator.HasSkyboxMetadata() && generator.Remix()) {
        hint = &_ui._remixHint;
    }
    if (_ui._hintText) _ui._hintText->SetText(*hint);

    if (!_ui._modeTooltip) return;
    // Must come after the text is set, as the width is measured from it: a text 150 wide gives a
    // tooltip 170 wide.
    if (auto rect = _ui._modeTooltip->GetComponent<engine::RectTransform>(); rect && tooltipLabel) {
        rect->SetSizeWithCurrentAnchors(engine::Axis::Horizontal, tooltipLabel->PreferredWidth() + 20);
    }
    Show(_ui._modeTooltip, tooltipLabel && !tooltipLabel->Text().empty());
}

// Leaving for the Create tab also closes the view of the remix image, whereas entering Remix
// leaves that view as it is.
void RuntimeGuiManager::OnCreateButtonClicked() {
    _ui._generator->SetRemix(false);
    _ui._generator->SetViewRemixImage(false);
}

void RuntimeGuiManager::OnRemixButtonClicked() { _ui._generator->SetRemix(true); }

void RuntimeGuiManager::UpdateCanRemix() {
    if (!_ui._remixButton) return;
    const auto& generator = *_ui._generator;
    // CanRemix alone isn't enough: the button is also held back in states other than Ready, such
    // as while a skybox is generating.
    SetControlInteractable(*_ui._remixButton, generator.CanRemix() && generator.CurrentState() == State::Ready);
}

// ---- Remix panel ----

void RuntimeGuiManager::UpdateRemixPanel() {
    const auto& generator = *_ui._generator;
    if (_ui._uploadButton) {
        // The upload is an editor feature: hidden in a device build.
        _ui._uploadButton->GameObject().SetActive(engine::Application::IsEditor());
        SetControlInteractable(*_ui._uploadButton, generator.CurrentState() == State::Ready);
    }
    const auto& image = generator.RemixImage();
    // The panel needs both remix mode and an image. The texture below is set even when the image
    // is null, so an old picture isn't kept.
    Show(_ui._remixImagePanel, generator.Remix() && image);
    if (_ui._remixImage) {
        _ui._remixImage->SetTexture(image);
        // The width is the divisor of the ratio below. A picture twice as tall as it is wide has
        // ratio 2, so its width is limited to half of RemixPanelHeight, or to RemixImageWidth if
        // that is smaller.
        if (image && image->Width() > 0) {
            if (auto aspect = _ui._remixImage->GameObject().GetComponent<AspectLayoutElement>()) {
                const float heightToWidth = float(image->Height()) / float(image->Width());
                aspect->heightToWidth(heightToWidth);
                // A tall picture is made narrower rather than taller than the panel.
                aspect->SetPreferredWidth(std::min(RemixImageWidth, RemixPanelHeight / heightToWidth));
            }
        }
    }
}

void RuntimeGuiManager::OnRemixUpload() {}

// ---- Likes ----

void RuntimeGuiManager::OnLikeToggle(bool) { engine::Forget(ToggleLikeAsync(), "RuntimeGuiManager.OnLikeToggle"); }

engine::Task<void> RuntimeGuiManager::ToggleLikeAsync() {
    // The reference is tested again after the await, because the screen may have been destroyed
    // while the request was running.
    auto self = engine::RefTo(*this);
    if (!_ui._skyboxMesh || !_ui._skyboxMesh->SkyboxAsset()) co_return;
    // The id is fixed before the request. The mesh may show another skybox when the answer comes,
    // and ShowsSkybox compares against this id to drop an outdated one.
    const std::int32_t id = _ui._skyboxMesh->SkyboxAsset()->Id();
    auto client = VellacorSkyboxGenerator::VellacorClient();
    // Kept as a local so that the catch block can ask it without going through the screen, which
    // may be gone by then.
    auto token = DestroyCancellationToken();
    SkyboxInfoPtr answer;
    try {
        answer = co_await client->SkyboxEndpoint().ToggleFavoriteAsync(id, token);
    } catch (...) {
        // A request cut short because the screen went away is no failure.
        if (token.IsCancellationRequested()) co_return;
        throw;
    }
    // Set without notifying, since a normal change would call OnLikeToggle and send another toggle
    // request, undoing the like just made.
    if (self && _ui._likeToggle && answer && ShowsSkybox(id)) _ui._likeToggle->SetIsOnWithoutNotify(answer->IsMyFavorite());
}

void RuntimeGuiManager::UpdateLikeToggle() {
    if (!_ui._likeToggle) return;
    const auto& generator = *_ui._generator;
    _ui._likeToggle->SetInteractable(generator.HasSkyboxMetadata() && generator.CurrentState() == State::Ready);
    // Shows "not liked" until ReadLikeAsync has the real value, so the like of the previous skybox
    // is not shown for the new one. Without metadata there is nothing to ask about and it stays
    // off.
    _ui._likeToggle->SetIsOnWithoutNotify(false);
    if (!generator.HasSkyboxMetadata()) return;
    engine::Forget(ReadLikeAsync(), "RuntimeGuiManager.UpdateLikeToggle");
}

// An answer about a skybox counts only while that skybox is still the one on show.
bool RuntimeGuiManager::ShowsSkybox(std::int32_t id) const {
    return _ui._skyboxMesh && _ui._skyboxMesh->SkyboxAsset() && _ui._skyboxMesh->SkyboxAsset()->Id() == id;
}

// Works like ToggleLikeAsync but only reads the record, so it can run on each refresh without
// altering anything at the service.
engine::Task<void> RuntimeGuiManager::ReadLikeAsync() {
    auto self = engine::RefTo(*this);
    if (!_ui._skyboxMesh || !_ui._skyboxMesh->SkyboxAsset()) co_return;
    const std::int32_t id = _ui._skyboxMesh->SkyboxAsset()->Id();
    auto client = VellacorSkyboxGenerator::VellacorClient();
    auto token = DestroyCancellationToken();
    SkyboxInfoPtr record;
    try {
        record = co_await client->SkyboxEndpoint().GetSkyboxInfoAsync(id, token);
    } catch (...) {
        if (token.IsCancellationRequested()) co_return;
        throw;
    }
    if (self && _ui._likeToggle && record && ShowsSkybox(id)) _ui._likeToggle->SetIsOnWithoutNotify(record->IsMyFavorite());
}

// ---- Tips ----

void RuntimeGuiManager::UpdateTip() {
    // Raised before the state test, so leaving Generating also makes a pending answer outdated,
    // not just a newer request.
    ++_tipRequest;  // an answer still on its way belongs to what was before
    if (_ui._generator->CurrentState() != State::Generating) {
        Show(_ui._tipContainer, false);
        return;
    }
    engine::Forget(FetchTipAsync(), "RuntimeGuiManager.UpdateTip");
}

engine::Task<void> RuntimeGuiManager::FetchTipAsync() {
    auto self = engine::RefTo(*this);
    // The number is remembered before the await. If UpdateTip runs twice, the first fetch may hold
    // 4 while the counter is at 5, and its answer is dropped.
    const std::uint64_t request = _tipRequest;
    try {
        auto client = VellacorSkyboxGenerator::VellacorClient();
        auto tip = co_await client->SkyboxEndpoint().GetOneTipAsync(DestroyCancellationToken());
        // With no usable tip the container is left as it is; it is shown only once a text has been
        // put in.
        if (!self || !tip || IsBlank(*tip)) co_return;
        if (request != _tipRequest || _ui._generator->CurrentState() != State::Generating) co_return;
        std::string text = *tip;
        // The service's paragraph tags are cut out, as the text goes into a single label behind
        // its own bold "Tip:" prefix.
        RemoveAll(text, "<p>");
        RemoveAll(text, "</p>");
        if (_ui._tipText) _ui._tipText->SetText("<b>Tip:</b> " + text);
        Show(_ui._tipContainer, true);
    } catch (...) {
        auto error = std::current_exception();
        // Three outcomes stay out of the log: a cancelled request, an error after the screen began
        // to close, and the service saying it has no tips.
        if (!engine::IsCancellation(error) && !DestroyCancellationToken().IsCancellationRequested() &&
            !IsNoTipAnswer(error))
            engine::Log::Exception(error, "RuntimeGuiManager.UpdateTip");
    }
}

// ---- Mesh creator ----

void RuntimeGuiManager::OnSkyboxPropertyChanged() {
    if (!_ui._skyboxMesh) return;
    // The reverse of the wiring in WireModeControls: here the mesh is the source, and the four
    // toggles and the slider are brought in line with it.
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
    // The mesh is shaped from depth, so a skybox without a depth texture can't be opened in the
    // mesh creator, even in state Ready.
    bool usable = _ui._skyboxMesh && _ui._skyboxMesh->HasDepthTexture() &&
                  _ui._generator->CurrentState() == State::Ready;
    SetControlInteractable(*_ui._meshCreatorButton, usable);
}

void RuntimeGuiManager::OnMeshCreatorButtonClicked() {
    if (_ui._depthScaleSlider) {
        // Opens with the depth a third of the way up the slider, so the effect is visible at once:
        // a range of 1 to 4 gives a target of 2.
        const float low = _ui._depthScaleSlider->MinValue(), high = _ui._depthScaleSlider->MaxValue();
        AnimateDepthScale(low + (high - low) / 3.0f);
    }
    // The panels are switched before UpdateSpheres and UpdateCamera run, because both read whether
    // the mesh creator is active. Called earlier, they would act on the old screen.
    Show(_ui._promptPanel, false);
    Show(_ui._meshCreator, true);
    _ui._generator->SetRemix(false);
    _ui._generator->SetViewRemixImage(false);
    UpdateSpheres();
    UpdateCamera();
}

void RuntimeGuiManager::OnMeshCreatorBackButtonClicked() {
    // Eases the depth back down to the slider's minimum, while the panels, spheres and camera
    // switch back at once.
    if (_ui._depthScaleSlider) AnimateDepthScale(_ui._depthScaleSlider->MinValue());
    Show(_ui._promptPanel, true);
    Show(_ui._meshCreator, false);
    UpdateSpheres();
    UpdateCamera();
}

void RuntimeGuiManager::AnimateDepthScale(float target) {
    StartRoutine([this, target]() -> engine::Routine { return CoAnimateDepthScale(target); });
}

engine::Routine RuntimeGuiManager::CoAnimateDepthScale(float target) {
    if (!_ui._skyboxMesh) co_return;
    // Starts from the mesh's current depth, not the slider's minimum, so a change from any value
    // runs smoothly.
    const float start = _ui._skyboxMesh->DepthScale();
    const float duration = DepthAnimationSeconds;
    float elapsed = 0;
    while (elapsed < duration) {
        elapsed += engine::Time::DeltaTime();
        // The clamp keeps a long last frame from overshooting: halfway through, a move from 1 to 2
        // stands at 1.5, and past the end it stays at 2.
        _ui._skyboxMesh->SetDepthScale(start + std::clamp(elapsed / duration, 0.0f, 1.0f) * (target - start));
        co_await engine::NextFrame{};
    }
    // Sets the exact target after the loop, which also covers a duration of zero, where the loop
    // never runs.
    _ui._skyboxMesh->SetDepthScale(target);
}

void RuntimeGuiManager::OnSavePrefabButtonClicked() {
    StartRoutine([this]() -> engine::Routine { return CoSavePrefab(); });
}

engine::Routine RuntimeGuiManager::CoSavePrefab() {
    auto& mesh = _ui._skyboxMesh;
    if (!mesh) co_return;
    // Without depth there is nothing to bake, so a mesh left from an earlier bake is cleared and
    // the routine ends.
    if (!mesh->HasDepthTexture()) {
        mesh->SetBakedMesh(nullptr);
        co_return;
    }
    mesh->BakeMesh();
    while (!mesh->BakedMesh()) co_await engine::NextFrame{};
    // Only the editor writes the baked mesh to storage; here it is dropped again.
    mesh->SetBakedMesh(nullptr);
}

// ---- Spheres and camera ----

void RuntimeGuiManager::OnShowSpheresToggleChanged(bool) {
    UpdateSpheres();
    UpdateCamera();
}

void RuntimeGuiManager::UpdateSpheres() {
    // The mesh creator takes precedence: while it is open the spheres stay hidden even with their
    // toggle on, and they return when it closes.
    const bool meshCreatorOpen = _ui._meshCreator && _ui._meshCreator->ActiveSelf();
    if (meshCreatorOpen || !_ui._showSpheresToggle || !_ui._showSpheresToggle->IsOn()) {
        Show(_ui._spheres, false);
        return;
    }
    Show(_ui._spheres, true);
    // Covers the reflection probes of the whole render world, not only those of the spheres, and
    // renders each one right away so that reflections match the present skybox.
    for (engine::ReflectionProbe* probe : engine::RenderWorld::ReflectionProbes()) {
        probe->SetMode(engine::ReflectionProbeMode::Realtime);
        probe->RenderProbe();
    }
}

void RuntimeGuiManager::UpdateCamera() {
    if (!_ui._demoCamera) return;
    // The order sets the priority: an open mesh creator wins over the spheres toggle, which wins
    // over the default view.
    if (_ui._meshCreator && _ui._meshCreator->ActiveSelf()) {
        _ui._demoCamera->SetMode(VellaDemoCamera::Mode::MeshCreator);
    } else if (_ui._showSpheresToggle && _ui._showSpheresToggle->IsOn()) {
        _ui._demoCamera->SetMode(VellaDemoCamera::Mode::CenterOrbit);
    } else {
        _ui._demoCamera->SetMode(VellaDemoCamera::Mode::SkyboxDefault);
    }
}

// ---- History ----

void RuntimeGuiManager::ToggleHistoryPanel() {
    // Remix mode and the remix image are left on opening and on closing alike, even when the
    // screen has no history panel.
    _ui._generator->SetRemix(false);
    _ui._generator->SetViewRemixImage(false);
    if (!_ui._historyPanel) return;
    _ui._historyPanel->SetActive(!_ui._historyPanel->ActiveSelf());
    // Read after the flip, so it describes the new state: the other parts of the screen show
    // exactly when the history doesn't.
    const bool hidden = !_ui._historyPanel->ActiveSelf();
    Show(_ui._viewButton, hidden);
    Show(_ui._versionSelector, hidden);
    Show(_ui._bottomSection, hidden);
}

// ---- Every frame ----

void RuntimeGuiManager::UpdateModesFrame(float deltaSeconds) {
    if (!_ui._createRemixUnderline) return;
    const float target = _ui._generator->Remix() ? _ui._remixUnderlineOffset : _createUnderlineOffset;
    glm::vec2 position = _ui._createRemixUnderline->LocalPosition();
    // Covers a share of the remaining way each frame, so the line slows as it arrives. At 0.02
    // seconds the share is 0.2: from 0 towards 100 it goes to 20, then 36. From 0.1 seconds up the
    // clamp lands it on the target instead of past it.
    position.x += (target - position.x) * std::clamp(deltaSeconds * 10.0f, 0.0f, 1.0f);
    _ui._createRemixUnderline->SetLocalPosition(position);
}

}  // namespace vellacor
