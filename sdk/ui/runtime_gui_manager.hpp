#pragma once
// The component that runs the generator screen. It holds no generation logic: it mirrors the
// generator's and the depth mesh's properties into the controls, writes what the user types or
// switches back into them, checks the prompt before asking the generator to generate, and shows
// the generator's state, progress, error text and loading messages.
//
// The prompt, generation and status part lives in runtime_gui_manager.cpp. The modes part (tabs
// and hints, model version selector, remix panel, likes, tips, mesh creator, spheres, camera
// mode, history toggle) lives in runtime_gui_manager_modes.cpp, reached through the hooks below,
// which the prompt part calls at fixed points:
//   Start:                       WireModeControls() after its own wiring, then OnSkyboxPropertyChanged()
//   OnGeneratorPropertyChanged:  UpdateVersionSelector() first; after the counters UpdateHintText(),
//                                UpdateCanRemix(), UpdateLikeToggle(), UpdateRemixPanel(), UpdateSpheres()
//   OnStateChanged:              UpdateCanRemix(), UpdateMeshCreatorButton(), UpdateLikeToggle(),
//                                UpdateTip() after the generate button; UpdateSpheres() on Ready
//   every frame (Update):        UpdateModesFrame(deltaSeconds) after the progress bar
//
// Layout members keep the field names of the screen layout (`_promptInput`); the scene builder
// fills them before the component wakes. Main thread only.

#include <string>

#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/toggle.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "sdk/ui/aspect_layout_element.hpp"
#include "sdk/ui/dialog_box.hpp"
#include "sdk/ui/multi_toggle.hpp"
#include "sdk/ui/style_picker_panel.hpp"
#include "sdk/ui/vella_demo_camera.hpp"

namespace vellacor {

class RuntimeGuiManager : public engine::Component {
public:
    using State = VellacorSkyboxGenerator::State;

    // Texts shown by the screen, byte for byte.
    static constexpr std::string_view SelectStyleText = "Select a Style";
    static constexpr std::string_view GenerateCaption = "GENERATE";
    static constexpr std::string_view RemixCaption = "REMIX THIS";
    static constexpr std::string_view CancelCaption = "CANCEL";
    static constexpr std::string_view PromptEmptyWarning = "Prompt cannot be empty";
    // {0}: the limit in decimal.
    static constexpr std::string_view PromptTooLongWarning = "Prompt should be {0} characters or less";
    static constexpr std::string_view NegativeTextTooLongWarning = "Negative text should be {0} characters or less";
    static constexpr engine::Color LimitExceededColor{1, 0, 0, 1};
    static constexpr engine::Color LimitColor{1, 1, 1, 1};
    static constexpr std::string_view EditTooltip = "Coming soon";
    static constexpr std::string_view EditTooltipModel3 = "Coming soon to Zenithor Model 3";
    // How long the mesh creator's depth animation takes.
    static constexpr float DepthAnimationSeconds = 0.1f;
    // The remix image's room: at most this wide, and no higher than the panel.
    static constexpr float RemixImageWidth = 176;
    static constexpr float RemixPanelHeight = 96;

    struct Layout {
        // Core components
        engine::Ref<VellacorSkyboxGenerator> _generator;
        engine::Ref<VellacorSkyboxMesh> _skyboxMesh;
        engine::Ref<VellaDemoCamera> _demoCamera;
        // Skybox generator
        engine::Ref<engine::GameObject> _remixImagePanel;
        engine::Ref<engine::RawImage> _remixImage;
        engine::Ref<engine::GameObject> _bottomSection;
        engine::Ref<engine::InputField> _promptInput;
        engine::Ref<engine::Button> _createButton, _remixButton, _editButton;
        engine::Ref<engine::RectTransform> _createRemixUnderline;
        float _remixUnderlineOffset = 0;
        engine::Ref<engine::Label> _hintText;
        std::string _createHint, _remixHint, _editHint, _meshCreatorHint;
        engine::Ref<engine::Toggle> _likeToggle;
        engine::Ref<engine::Button> _uploadButton;
        engine::Ref<engine::GameObject> _modeTooltip;
        engine::Ref<engine::GameObject> _tipContainer;
        engine::Ref<engine::Label> _tipText;
        engine::Ref<engine::Button> _generateButton;
        engine::Ref<MultiToggle> _enhancePromptToggle;
        engine::Ref<engine::InputField> _negativeTextInput;
        engine::Ref<MultiToggle> _negativeTextToggle;
        engine::Ref<StylePickerPanel> _stylePickerPanel;
        engine::Ref<engine::Label> _selectedStyleText;
        engine::Ref<engine::Label> _promptCharacterLimit, _negativeTextCharacterLimit;
        engine::Ref<engine::GameObject> _promptCharacterWarning, _negativeTextCharacterWarning;
        engine::Ref<engine::RectTransform> _progressBar;
        engine::Ref<MultiToggle> _showSpheresToggle;
        engine::Ref<engine::GameObject> _spheres;
        // Mesh creator
        engine::Ref<engine::GameObject> _meshCreator;
        engine::Ref<engine::Button> _meshCreatorButton, _meshCreatorBackButton;
        engine::Ref<MultiToggle> _lowDensityToggle, _mediumDensityToggle, _highDensityToggle, _epicDensityToggle;
        engine::Ref<engine::Slider> _depthScaleSlider;
        engine::Ref<engine::Button> _savePrefabButton;
        engine::Ref<engine::GameObject> _promptPanel;
        // Popups
        engine::Ref<engine::GameObject> _helloPopup;
        engine::Ref<engine::GameObject> _errorPopup;
        engine::Ref<engine::Label> _errorText;
        engine::Ref<engine::GameObject> _loadingPopup;
        engine::Ref<engine::Label> _loadingPopupText;
        engine::Ref<DialogBox> _dialogPopup;
        engine::Ref<engine::GameObject> _previewPopup;
        // Title bar
        engine::Ref<engine::Button> _historyButton;
        engine::Ref<engine::GameObject> _viewButton;
        engine::Ref<engine::GameObject> _versionSelector;
        engine::Ref<engine::Button> _model2Button, _model3Button;
        engine::Ref<engine::GameObject> _model2Selected, _model3Selected;
        // History
        engine::Ref<engine::GameObject> _historyPanel;
    };

    void SetLayout(Layout layout) { _ui = std::move(layout); }
    const Layout& GetLayout() const { return _ui; }

    const engine::Ref<VellacorSkyboxGenerator>& Generator() const { return _ui._generator; }
    void SetGenerator(engine::Ref<VellacorSkyboxGenerator> generator) { _ui._generator = std::move(generator); }
    const engine::Ref<VellacorSkyboxMesh>& SkyboxMesh() const { return _ui._skyboxMesh; }
    void SetSkyboxMesh(engine::Ref<VellacorSkyboxMesh> mesh) { _ui._skyboxMesh = std::move(mesh); }
    const engine::Ref<VellaDemoCamera>& DemoCamera() const { return _ui._demoCamera; }
    void SetDemoCamera(engine::Ref<VellaDemoCamera> camera) { _ui._demoCamera = std::move(camera); }

    // ---- Prompt, generation and status ----
    void OnGeneratorPropertyChanged();
    void OnSkyboxLoadingChanged(bool isLoading);
    void OnStateChanged(State state);
    void OnErrorChanged();
    void OnPromptInputChanged(const std::string& newValue);
    void OnNegativeTextInputChanged(const std::string& newValue);
    void OnNegativeTextToggleChanged(bool newValue);
    void OnEnhancePromptToggleChanged(bool newValue);
    void OnGenerateButtonClicked();
    void OnStylePicked(SkyboxStylePtr style);
    void UpdateGenerateButton();
    void UpdatePromptCharacterLimit();
    void UpdateNegativeTextCharacterLimit();
    // The progress fill's right anchor at PercentageCompleted / 100 (run every frame).
    void UpdateProgressBar();

    // ---- Modes (runtime_gui_manager_modes.cpp) ----
    void WireModeControls();
    void UpdateVersionSelector();
    void SetModelVersion(SkyboxModel version);
    void UpdateHintText();
    void OnCreateButtonClicked();
    void OnRemixButtonClicked();
    void UpdateCanRemix();
    void UpdateRemixPanel();
    void OnRemixUpload();
    void OnLikeToggle(bool newValue);
    void UpdateLikeToggle();
    void UpdateTip();
    void OnSkyboxPropertyChanged();
    void UpdateMeshCreatorButton();
    void OnMeshCreatorButtonClicked();
    void OnMeshCreatorBackButtonClicked();
    void OnSavePrefabButtonClicked();
    void OnShowSpheresToggleChanged(bool toggleOn);
    void UpdateSpheres();
    void UpdateCamera();
    void ToggleHistoryPanel();
    void UpdateModesFrame(float deltaSeconds);
    // A depth animation towards `target` (per frame, DepthAnimationSeconds long). A new one does
    // not stop a running one: the one started last ends last, so its target wins.
    void AnimateDepthScale(float target);
    engine::Routine CoAnimateDepthScale(float target);
    engine::Routine CoSavePrefab();

    // The length the counters and checks use: UTF-16 code units.
    static int Utf16Length(std::string_view utf8);
    // Interactable, and every DisabledColor below it recoloured to match.
    static void SetControlInteractable(engine::Selectable& control, bool interactable);

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
    // Leaves the generator's and the mesh's events (they may outlive the screen) and lets go of
    // the layout: components in it hold this one (the remix panel does), and the layout holds
    // them, so the screen would otherwise never be freed.
    void OnDestroy() override;

private:
    void ShowWarning(const engine::Ref<engine::GameObject>& warning, const std::string& text);
    engine::Task<void> ToggleLikeAsync();
    engine::Task<void> ReadLikeAsync();
    bool ShowsSkybox(std::int32_t id) const;
    engine::Task<void> FetchTipAsync();
    void UpdateCharacterLimit(const engine::Ref<engine::Label>& counter, const std::string& text,
                              std::optional<std::int32_t> limit);

    Layout _ui;
    float _createUnderlineOffset = 0;
    // The generator's style list as the picker sees it: renewed only when its entries change, so
    // that an unchanged catalogue is the same list object and keeps the picker's rows.
    StyleList _styleFamilies;
    engine::EventHandle _onPropertyChanged = 0, _onStateChanged = 0, _onErrorChanged = 0;
    engine::EventHandle _onMeshPropertyChanged = 0, _onMeshLoadingChanged = 0;
    // Counts tip requests and the ends of generations: a tip is shown only while it answers the
    // latest request of a generation still running.
    std::uint64_t _tipRequest = 0;
};

}  // namespace vellacor
