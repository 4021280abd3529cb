/*
 * Mirrors the generator and the depth mesh into the screen's controls and writes user edits back
 * to the generator. Start fills the controls once by calling the change handlers directly, and
 * from then on events drive them. An edit goes from a control's handler to a generator setter, and
 * the generator's change event brings it back to refresh counters, captions and warnings. A click
 * on the generate button cancels a running generation, or checks prompt and style before starting
 * one. The progress bar is polled each frame instead. The event handlers capture a plain `this`,
 * so OnDestroy must leave the generator's and mesh's events before it drops the layout.
 */
#include "sdk/ui/runtime_gui_manager.hpp"

#include <algorithm>
#include <cctype>

#include "engine/core/string_utils.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/ui_font.hpp"
#include "sdk/ui/disabled_color.hpp"

namespace vellacor {
namespace {

using engine::Ref;

// A null reference is skipped, so a layout may leave out the objects that are shown and hidden
// through here.
void Show(const Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// The first label among the children of `object` (the object itself included), inactive ones too.
Ref<engine::Label> FirstLabel(const engine::GameObject& object) {
    return object.GetComponentInChildren<engine::Label>(true);
}

bool HasNonBlank(std::string_view text) { return !engine::IsBlank(text); }

// Fills the first {0} with the limit: 600 turns PromptTooLongWarning into "Prompt should be 600
// characters or less". A pattern without {0} comes back unchanged.
std::string WithLimit(std::string_view pattern, std::int32_t limit) {
    std::string text(pattern);
    std::size_t at = text.find("{0}");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(limit));
    return text;
}

}  // namespace

// NextCodepoint moves `i` past the character it reads, which is why the loop has no step of its
// own. Code points above 0xFFFF need a surrogate pair in UTF-16 and count as two: "a" followed by
// one emoji such as U+1F600 gives 1 + 2 = 3, although it takes five bytes in UTF-8.
int RuntimeGuiManager::Utf16Length(std::string_view utf8) {
    int units = 0;
    for (std::size_t i = 0; i < utf8.size();) units += engine::NextCodepoint(utf8, i) > 0xFFFF ? 2 : 1;
    return units;
}

void RuntimeGuiManager::SetControlInteractable(engine::Selectable& control, bool interactable) {
    control.SetInteractable(interactable);
    for (const auto& disabled : control.GameObject().GetComponentsInChildren<DisabledColor>(true)) {
        disabled->SetDisabled(!interactable);
    }
}

void RuntimeGuiManager::OnEnable() {
    if (_ui._generator) _ui._generator->Load();
}

// Needs a generator in the layout, which is dereferenced without a test; the mesh and most
// controls may be absent. The controls are filled from the generator before their own handlers are
// subscribed in step 5, so this first fill is not written back through them.
void RuntimeGuiManager::Start() {
    auto& generator = *_ui._generator;
    // 1. What shows at start.
    Show(_ui._helloPopup, false);
    Show(_ui._viewButton, true);
    Show(_ui._versionSelector, true);
    Show(_ui._promptPanel, true);
    Show(_ui._tipContainer, false);
    Show(_ui._historyPanel, false);
    if (_ui._historyButton) _ui._historyButton->GameObject().SetActive(true);
    Show(_ui._previewPopup, false);
    // 2. The mesh starts from the medium density at the slider's lowest depth.
    if (_ui._skyboxMesh) {
        _ui._skyboxMesh->SetBakedMesh(nullptr);
        _ui._skyboxMesh->SetMeshDensity(MeshDensity::Medium);
        // Without a slider the depth scale starts at 0.
        _ui._skyboxMesh->SetDepthScale(_ui._depthScaleSlider ? _ui._depthScaleSlider->MinValue() : 0.0f);
    }
    // 3. A stored negative text is sent only when it says something.
    generator.SetSendNegativeText(HasNonBlank(generator.NegativeText()));
    // 4. Follow the generator and the mesh, catching up with what they reached so far.
    _onPropertyChanged = generator.OnPropertyChanged.Subscribe([this] { OnGeneratorPropertyChanged(); });
    OnGeneratorPropertyChanged();
    if (_ui._skyboxMesh) {
        _onMeshPropertyChanged = _ui._skyboxMesh->OnPropertyChanged.Subscribe([this] { OnSkyboxPropertyChanged(); });
        _onMeshLoadingChanged =
            _ui._skyboxMesh->OnLoadingChanged.Subscribe([this](bool loading) { OnSkyboxLoadingChanged(loading); });
    }
    OnSkyboxPropertyChanged();
    _onStateChanged = generator.OnStateChanged.Subscribe([this](State state) { OnStateChanged(state); });
    OnStateChanged(generator.CurrentState());
    _onErrorChanged = generator.OnErrorChanged.Subscribe([this] { OnErrorChanged(); });
    OnErrorChanged();
    // 5. The controls write back.
    if (_ui._promptInput) {
        _ui._promptInput->OnValueChanged().Subscribe([this](const std::string& value) { OnPromptInputChanged(value); });
    }
    if (_ui._negativeTextToggle) {
        _ui._negativeTextToggle->OnValueChanged.Subscribe([this](bool on) { OnNegativeTextToggleChanged(on); });
    }
    if (_ui._negativeTextInput) {
        _ui._negativeTextInput->OnValueChanged().Subscribe(
            [this](const std::string& value) { OnNegativeTextInputChanged(value); });
    }
    if (_ui._enhancePromptToggle) {
        _ui._enhancePromptToggle->OnValueChanged.Subscribe([this](bool on) { OnEnhancePromptToggleChanged(on); });
    }
    // 6. Where the underline rests under Create.
    if (_ui._createRemixUnderline) _createUnderlineOffset = _ui._createRemixUnderline->LocalPosition().x;
    // 8. The picker and the generate button.
    if (_ui._stylePickerPanel) {
        _ui._stylePickerPanel->OnStylePicked.Subscribe([this](SkyboxStylePtr style) { OnStylePicked(std::move(style)); });
    }
    if (_ui._generateButton) _ui._generateButton->OnClick().Subscribe([this] { OnGenerateButtonClicked(); });
    // 5, 7, 8: tabs, hovers, like, upload, mesh creator, spheres, densities, depth, save, history.
    WireModeControls();
}

void RuntimeGuiManager::OnDestroy() {
    // Also from a generator already destroyed: work of its that is still finishing raises them.
    if (const auto& generator = _ui._generator.Shared()) {
        // The handles were given out by these same two objects in Start, so the objects are taken
        // from the layout here, before it is cleared below.
        generator->OnPropertyChanged.Unsubscribe(_onPropertyChanged);
        generator->OnStateChanged.Unsubscribe(_onStateChanged);
        generator->OnErrorChanged.Unsubscribe(_onErrorChanged);
    }
    if (const auto& mesh = _ui._skyboxMesh.Shared()) {
        mesh->OnPropertyChanged.Unsubscribe(_onMeshPropertyChanged);
        mesh->OnLoadingChanged.Unsubscribe(_onMeshLoadingChanged);
    }
    _ui = Layout{};
    _styleFamilies.reset();
}

void RuntimeGuiManager::Update() {
    UpdateProgressBar();
    UpdateModesFrame(engine::Time::DeltaTime());
}

// Refreshes everything from the generator instead of asking which property changed, so it can be
// called at any time once a generator is set. It also takes down both length warnings: an edit
// that changes the generator clears the warning about the earlier text.
void RuntimeGuiManager::OnGeneratorPropertyChanged() {
    auto& generator = *_ui._generator;
    UpdateVersionSelector();

    // Writing the controls raises their change handlers, which write the same values back; the
    // generator ignores unchanged values, so this does not loop.
    if (_ui._promptInput) _ui._promptInput->SetText(generator.Prompt());
    if (_ui._enhancePromptToggle) _ui._enhancePromptToggle->SetIsOn(generator.EnhancePrompt());
    if (_ui._negativeTextToggle) _ui._negativeTextToggle->SetIsOn(generator.SendNegativeText());
    if (_ui._negativeTextInput) _ui._negativeTextInput->SetText(generator.NegativeText());

    const auto& families = generator.StyleFamilies();
    // The list is a copy, so the picker's version stays as it is when the generator's own list
    // changes. The null test covers the first call, when there is no copy to compare with.
    if (!_styleFamilies || *_styleFamilies != families) {
        _styleFamilies = std::make_shared<const std::vector<SkyboxStylePtr>>(families);
    }
    if (_ui._stylePickerPanel) _ui._stylePickerPanel->SetStyles(_styleFamilies);

    UpdateHintText();
    UpdateGenerateButton();
    UpdatePromptCharacterLimit();
    UpdateNegativeTextCharacterLimit();
    UpdateCanRemix();
    UpdateLikeToggle();
    UpdateRemixPanel();
    UpdateSpheres();

    Show(_ui._promptCharacterWarning, false);
    Show(_ui._negativeTextCharacterWarning, false);

    SkyboxStylePtr style = generator.SelectedStyle();
    if (_ui._selectedStyleText) {
        // The placeholder stands in for a missing style and also for a style whose name is empty.
        _ui._selectedStyleText->SetText(style && !style->Name().empty() ? style->Name() : std::string(SelectStyleText));
    }
    if (_ui._stylePickerPanel) _ui._stylePickerPanel->SetSelectedStyle(style);
}

// The argument is ignored and the state read afresh, so the controls match the generator as it is
// now, even if it has moved on since the event was raised.
void RuntimeGuiManager::OnStateChanged(State) {
    const State state = _ui._generator->CurrentState();
    const bool ready = state == State::Ready;
    if (_ui._promptPanel) {
        // This blanket pass must come before UpdateGenerateButton and the other updates below,
        // which set their controls by their own rules. In Generating it turns off the selectables
        // it finds in the panel; a generate button among them is then turned on again, so that it
        // can be clicked to cancel.
        for (const auto& control : _ui._promptPanel->GetComponentsInChildren<engine::Selectable>()) {
            control->SetInteractable(ready);
        }
        for (const auto& disabled : _ui._promptPanel->GetComponentsInChildren<DisabledColor>()) {
            disabled->SetDisabled(!ready);
        }
    }
    UpdateGenerateButton();
    UpdateCanRemix();
    UpdateMeshCreatorButton();
    UpdateLikeToggle();
    UpdateTip();
    if (_ui._historyButton) SetControlInteractable(*_ui._historyButton, state != State::NeedApiKey);
    if (ready) {
        if (_ui._demoCamera) _ui._demoCamera->ResetRotation();
        UpdateSpheres();
    }
}

void RuntimeGuiManager::UpdateGenerateButton() {
    if (!_ui._generateButton) return;
    const auto& generator = *_ui._generator;
    SetControlInteractable(*_ui._generateButton, generator.CurrentState() != State::NeedApiKey);
    if (auto caption = FirstLabel(_ui._generateButton->GameObject())) {
        // A running generation wins over remix mode: while Generating the caption is CANCEL even
        // with Remix() true, and REMIX THIS returns once the state changes.
        caption->SetText(std::string(generator.CurrentState() == State::Generating ? CancelCaption
                                     : generator.Remix()                            ? RemixCaption
                                                                                    : GenerateCaption));
    }
}

// Without a selected style the counter is blank. Otherwise it shows length and limit: 612 units
// against 600 give "612/600" in the exceeded colour, while exactly 600 keeps the normal one. A
// style without a limit gives "612/" and is never marked as exceeded.
void RuntimeGuiManager::UpdateCharacterLimit(const Ref<engine::Label>& counter, const std::string& text,
                                             std::optional<std::int32_t> limit) {
    if (!counter) return;
    if (!_ui._generator->SelectedStyle()) {
        counter->SetText("");
        return;
    }
    int length = Utf16Length(text);
    counter->SetText(std::to_string(length) + "/" + (limit ? std::to_string(*limit) : std::string()));
    counter->SetColor(limit && length > *limit ? LimitExceededColor : LimitColor);
}

void RuntimeGuiManager::UpdatePromptCharacterLimit() {
    auto style = _ui._generator->SelectedStyle();
    UpdateCharacterLimit(_ui._promptCharacterLimit, _ui._generator->Prompt(), style ? style->MaxChar() : std::nullopt);
}

void RuntimeGuiManager::UpdateNegativeTextCharacterLimit() {
    auto style = _ui._generator->SelectedStyle();
    UpdateCharacterLimit(_ui._negativeTextCharacterLimit, _ui._generator->NegativeText(),
                         style ? style->NegativeTextMaxChar() : std::nullopt);
}

void RuntimeGuiManager::OnPromptInputChanged(const std::string& newValue) { _ui._generator->SetPrompt(newValue); }

void RuntimeGuiManager::OnNegativeTextInputChanged(const std::string& newValue) {
    _ui._generator->SetNegativeText(newValue);
}

void RuntimeGuiManager::OnNegativeTextToggleChanged(bool newValue) { _ui._generator->SetSendNegativeText(newValue); }

void RuntimeGuiManager::OnEnhancePromptToggleChanged(bool newValue) { _ui._generator->SetEnhancePrompt(newValue); }

void RuntimeGuiManager::OnStylePicked(SkyboxStylePtr style) { _ui._generator->SetSelectedStyle(std::move(style)); }

// Does nothing without a warning object; one without a label is still shown, with no text set.
void RuntimeGuiManager::ShowWarning(const Ref<engine::GameObject>& warning, const std::string& text) {
    if (!warning) return;
    if (auto label = FirstLabel(*warning)) label->SetText(text);
    warning->SetActive(true);
}

// The checks run in a fixed order and the first that fails ends the click, so at most one warning
// is raised: empty prompt, missing style, prompt length, negative text length. Both length checks
// need the style, since the limits belong to it.
void RuntimeGuiManager::OnGenerateButtonClicked() {
    auto& generator = *_ui._generator;
    if (generator.CurrentState() == State::Generating) {
        generator.Cancel();
        return;
    }
    // Only an empty prompt stops here; one of blanks goes on to the generator, which refuses it.
    if (generator.Prompt().empty()) {
        ShowWarning(_ui._promptCharacterWarning, std::string(PromptEmptyWarning));
        return;
    }
    SkyboxStylePtr style = generator.SelectedStyle();
    if (!style) {
        // A missing style opens the picker rather than a warning. The conditional avoids
        // dereferencing an absent panel, and Show ignores the null it gets instead.
        Show(_ui._stylePickerPanel ? engine::RefTo(_ui._stylePickerPanel->GameObject()) : nullptr, true);
        return;
    }
    // A prompt of exactly the limit passes, and a style without a limit skips the check.
    if (style->MaxChar() && Utf16Length(generator.Prompt()) > *style->MaxChar()) {
        ShowWarning(_ui._promptCharacterWarning, WithLimit(PromptTooLongWarning, *style->MaxChar()));
        return;
    }
    // Checked whether or not the negative text is sent; a hidden field is shown (its switch turned
    // on), or the warning would speak of text the user cannot see.
    if (style->NegativeTextMaxChar() && Utf16Length(generator.NegativeText()) > *style->NegativeTextMaxChar()) {
        // The switch goes on before the warning is shown, because its handler changes the
        // generator, and the resulting OnGeneratorPropertyChanged hides both warnings. In the
        // opposite order the new warning could vanish at once.
        if (_ui._negativeTextToggle && !_ui._negativeTextToggle->IsOn()) _ui._negativeTextToggle->SetIsOn(true);
        ShowWarning(_ui._negativeTextCharacterWarning,
                    WithLimit(NegativeTextTooLongWarning, *style->NegativeTextMaxChar()));
        return;
    }
    generator.GenerateSkybox();
}

void RuntimeGuiManager::UpdateProgressBar() {
    if (!_ui._progressBar || !_ui._generator) return;
    // The generator reports -1 between generations; a negative span would turn the bar inside out.
    float fraction = std::clamp(_ui._generator->PercentageCompleted() / 100.0f, 0.0f, 1.0f);
    // At 45 percent the fraction is 0.45, and the fill's right edge anchors at 45 percent of its
    // parent's width; -1 is clamped to 0.
    _ui._progressBar->SetAnchorMax({fraction, 1});
}

// An empty error closes the popup, and any other opens it with that text. The popup's OK button
// merely hides it and leaves LastError as it was, so calling this again with the same error shows
// it again.
void RuntimeGuiManager::OnErrorChanged() {
    const std::string& error = _ui._generator->LastError();
    if (error.empty()) {
        Show(_ui._errorPopup, false);
        return;
    }
    Show(_ui._errorPopup, true);
    if (_ui._errorText) _ui._errorText->SetText(error);
}

void RuntimeGuiManager::OnSkyboxLoadingChanged(bool isLoading) {
    Show(_ui._loadingPopup, isLoading);
    if (_ui._loadingPopupText && _ui._skyboxMesh) {
        // The text is read on both the start and the end of loading; a mesh with no message clears
        // the label, so no old message is left for the next time.
        _ui._loadingPopupText->SetText(_ui._skyboxMesh->LoadingText().value_or(""));
    }
}

}  // namespace vellacor
