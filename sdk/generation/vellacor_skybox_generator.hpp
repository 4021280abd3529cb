#pragma once
// The scene component that turns the user's inputs into skyboxes. It holds the process's one
// service client, tests the API key, loads the style catalogue of both models (one load at a time
// for the whole process), keeps the generation inputs as observable properties, and runs the
// state machine NeedApiKey -> Ready <-> Generating. A generation sends the request, follows the
// service's progress, downloads the panorama and depth map, converts the panorama into a cube
// texture, builds a sky and a depth material from the templates into a new Zenithor asset and
// applies it to the scene sky and the depth mesh. A panorama supplied by the user can be remixed
// and shown instead of the generated sky.
//
// The screen writes the inputs, calls Load, GenerateSkybox and Cancel, and follows the three
// events. Every setter raises OnPropertyChanged only when the value changed (texts compared
// byte for byte, styles by Id), after storing it; OnStateChanged is raised on every assignment of
// the state, also to the same value. Main thread only.
//
// Settings wired by the scene builder: SetConfigurationAsset, SetSkyboxMesh,
// SetSkyboxMaterialTemplate and SetDepthMaterialTemplate (copied for every result),
// SetCubemapComputeShader.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/event.hpp"
#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/vellacor_configuration.hpp"
#include "sdk/client/vellacor_settings.hpp"
#include "sdk/generation/panorama_sky_decoder.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "sdk/generation/zenithor.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/skybox/skybox_model.hpp"
#include "sdk/skybox/skybox_request.hpp"
#include "sdk/skybox/skybox_style.hpp"

namespace vellacor {

class VellacorClient;

class VellacorSkyboxGenerator : public engine::Component {
public:
    enum class State : std::int32_t { NeedApiKey = 0, Ready = 1, Generating = 2 };

    // User-facing texts, byte for byte.
    static constexpr std::string_view ApiKeyErrorText = "Something went wrong. Please recheck you API key.";
    static constexpr std::string_view PromptEmptyText = "Prompt is empty.";
    static constexpr std::string_view NoStyleText = "No style selected.";
    static constexpr std::string_view MissingSkyboxIdText =
        "Missing skybox ID. Please use a previously generated skybox or disable remix.";
    static constexpr std::string_view NoResultText = "Error generating skybox.";
    static constexpr std::string_view GenerateFailedPrefix = "Error generating skybox: ";
    // Cube face size of a downloaded result.
    static constexpr int DefaultCubemapFaceSize = 2048;

    VellacorSkyboxGenerator();

    // ---- Process-wide state ----
    // The shared client: created on first use from Configuration() when set, otherwise from the
    // key lookup (environment, key files, packaged asset) and default settings. Throws what the
    // client's construction throws when no key can be found.
    static std::shared_ptr<vellacor::VellacorClient> VellacorClient();
    static void SetVellacorClient(std::shared_ptr<vellacor::VellacorClient> client);
    // Used by VellacorClient() on first use; nothing in the SDK sets it, a host may.
    static const std::optional<VellacorConfiguration>& Configuration();
    static void SetConfiguration(std::optional<VellacorConfiguration> configuration);

    // ---- Events ----
    engine::Event<State> OnStateChanged;
    engine::Event<> OnErrorChanged;
    engine::Event<> OnPropertyChanged;

    // ---- Read-only state ----
    State CurrentState() const { return _state; }
    // "" after ClearError; none before the first error or clear.
    const std::string& LastError() const { return _lastError; }
    // Percent; -1 while no generation runs.
    float PercentageCompleted() const { return _percentageCompleted; }
    // The enabled families of the current model (copy of the model's list).
    const std::vector<SkyboxStylePtr>& StyleFamilies() const { return _styleFamilies; }
    // Model 3 families followed by Model 2 families.
    const std::vector<SkyboxStylePtr>& AllModelStyleFamilies() const { return _allModelStyleFamilies; }
    const std::vector<SkyboxStylePtr>& Model2StyleFamilies() const { return _model2StyleFamilies; }
    const std::vector<SkyboxStylePtr>& Model3StyleFamilies() const { return _model3StyleFamilies; }
    // A depth mesh is set and holds a current asset.
    bool HasSkyboxMetadata() const;
    // HasSkyboxMetadata, or a remix image is present.
    bool CanRemix() const;

    // ---- Observable inputs ----
    SkyboxModel ModelVersion() const { return _modelVersion; }
    // A change rebuilds the active list (raising OnPropertyChanged) and clears the selection
    // (raising it again).
    void SetModelVersion(SkyboxModel model);
    // None when nothing or "All Styles" (Id 0) is selected.
    SkyboxStylePtr SelectedStyle() const;
    void SetSelectedStyle(SkyboxStylePtr style);
    const std::string& Prompt() const { return _prompt; }
    void SetPrompt(std::string prompt);
    const std::string& NegativeText() const { return _negativeText; }
    void SetNegativeText(std::string negativeText);
    std::int32_t Seed() const { return _seed; }
    void SetSeed(std::int32_t seed);
    bool EnhancePrompt() const { return _enhancePrompt; }
    void SetEnhancePrompt(bool enhancePrompt);
    bool Remix() const { return _remix; }
    void SetRemix(bool remix);
    // The generator takes ownership of the image and of what it builds from it.
    const engine::Ref<engine::Texture2D>& RemixImage() const { return _remixImage; }
    void SetRemixImage(engine::Ref<engine::Texture2D> image);
    bool ViewRemixImage() const { return _viewRemixImage; }
    // Always applies and raises, also for the same value.
    void SetViewRemixImage(bool view);
    // Plain: never raises.
    bool SendNegativeText() const { return _sendNegativeText; }
    void SetSendNegativeText(bool send) { _sendNegativeText = send; }

    // ---- Settings (plain) ----
    const std::optional<VellacorConfiguration>& ConfigurationAsset() const { return _configuration; }
    void SetConfigurationAsset(std::optional<VellacorConfiguration> configuration) {
        _configuration = std::move(configuration);
    }
    const engine::Ref<VellacorSkyboxMesh>& SkyboxMesh() const { return _skyboxMesh; }
    void SetSkyboxMesh(engine::Ref<VellacorSkyboxMesh> mesh) { _skyboxMesh = std::move(mesh); }
    // The sky and depth templates (scene assets; copied for every result, never changed).
    // SetSkyboxMaterial / SetDepthMaterial below are the operations that apply a material.
    const engine::Ref<engine::Material>& SkyboxMaterialTemplate() const { return _skyboxMaterial; }
    void SetSkyboxMaterialTemplate(engine::Ref<engine::Material> material) {
        _skyboxMaterial = std::move(material);
    }
    const engine::Ref<engine::Material>& DepthMaterialTemplate() const { return _depthMaterial; }
    void SetDepthMaterialTemplate(engine::Ref<engine::Material> material) {
        _depthMaterial = std::move(material);
    }
    const engine::Ref<engine::ComputeShader>& CubemapComputeShader() const { return _cubemapComputeShader; }
    void SetCubemapComputeShader(engine::Ref<engine::ComputeShader> shader) {
        _cubemapComputeShader = std::move(shader);
    }
    // Face size of the cube texture made from a downloaded panorama (2048), and the largest face
    // of the remix image's cube (which is as wide as the image up to this and the device's
    // largest cube). Throws std::invalid_argument below 1.
    int CubemapFaceSize() const { return _cubemapFaceSize; }
    void SetCubemapFaceSize(int size);
    // Face size of the preview sky that a result applied to the scene shows while its full cube
    // is still being made (256; 0 shows none). Only on the CPU conversion path (no compute
    // kernel), and only where a reduced decode of the panorama holds four times this across.
    static constexpr int DefaultPreviewFaceSize = 256;
    int PreviewFaceSize() const { return _previewFaceSize; }
    // Throws std::invalid_argument below 0.
    void SetPreviewFaceSize(int size);
    [[deprecated("Use VellacorConfiguration instead")]] const std::string& ApiKey() const { return _apiKey; }

    // ---- Lifecycle and catalogue ----
    // Starts LoadAsync without waiting; an escaping failure goes to the error log.
    void Load();
    // Loads the catalogue; while a load of any generator runs, waits for that one instead.
    engine::Task<void> LoadAsync();
    // Whether a usable client exists; moves to NeedApiKey (with the key error text when the key
    // was rejected or missing) when not.
    bool CheckApiKeyValid();
    // Rebuilds StyleFamilies for ModelVersion and raises OnPropertyChanged.
    void UpdateActiveStyleList();
    void SetState(State state);
    // Stores the text, writes it to the error log and raises OnErrorChanged.
    void SetError(std::string text);
    void ClearError();
    void EditorPropertyChanged() { OnPropertyChanged(); }

    // ---- Generation ----
    // Tests the inputs (failures set the error text and change nothing else), then enters
    // Generating and runs the generation on the main thread; returns at once.
    void GenerateSkybox();
    // Cancels the running generation; progress -1, state Ready.
    void Cancel();
    void UpdateProgress(float progress) { _percentageCompleted = progress; }
    // SetError(text), progress -1, state Ready.
    void SetGenerateFailed(std::string text);
    // Downloads the panorama and depth map of a finished result (through the download cache),
    // builds a new asset from them and, with `setSkybox`, makes it current and applies it (state
    // Ready). Without `setSkybox` what was built is freed at once: the files stay in the cache.
    // A cancellation stops it quietly; a failed download raises its error and builds and
    // applies nothing (the sky on show stays). On the CPU path with `setSkybox`, a preview of the
    // new sky (PreviewFaceSize) is on the scene's sky material while the full cube is made; it is
    // only a look ahead: nothing else changes (state, current asset, depth mesh) until the full
    // result is applied, and the preview goes again however the download ends (a cancelled or
    // failed one puts back the sky that was showing).
    engine::Task<void> DownloadResultAsync(SkyboxInfoPtr result, bool setSkybox,
                                           engine::CancellationToken cancellationToken = {});
    // Makes `skybox` current and copies its prompt, negative text, model and style into the inputs.
    void SetSkyboxMetadata(const engine::Ref<Zenithor>& skybox);
    // Frees the textures and materials of `previous`, the asset a new one replaced, unless it is
    // still the current one or its materials are still on the sky or the depth mesh.
    void ReleaseReplacedAsset(const engine::Ref<Zenithor>& previous);
    // Applies the remix image, the current asset, or the templates to the sky and the depth mesh.
    void UpdateSkyboxAndDepthMesh();
    // A copy of the sky template with "_Tex" = texture; none without a template.
    engine::Ref<engine::Material> CreateSkyboxMaterial(const engine::Ref<engine::Texture>& texture);
    // A copy of the depth template with the main texture and (when declared) "_DepthMap".
    engine::Ref<engine::Material> CreateDepthMaterial(const engine::Ref<engine::Texture>& texture,
                                                      const engine::Ref<engine::Texture>& depthTexture);
    // The scene's sky material, followed by a refresh of the environment lighting.
    void SetSkyboxMaterial(const engine::Ref<engine::Material>& material);
    // The depth mesh renderer's shared material (none allowed).
    void SetDepthMaterial(const engine::Ref<engine::Material>& material);
    void EnsureRemixImageCubemap();
    void DestroyRemixImage();

protected:
    void OnDestroy() override;

private:
    struct SkyPreview;
    engine::Task<void> LoadInternalAsync();
    // The panorama through the download cache, decoded and converted into cube faces on the
    // worker threads, with a preview shown on the way when `preview` allows it.
    engine::Task<PanoramaSkyDecoder::Faces> DownloadSkyFacesAsync(std::string url, std::shared_ptr<SkyPreview> preview,
                                                                  bool debug, engine::CancellationToken token);
    static std::shared_ptr<SkyPreview> MakeSkyPreview(bool enabled, bool linear);
    void ShowPreview(SkyPreview& preview, PanoramaSkyDecoder::Faces faces);
    // Ends the preview: off the sky (if it is still there, the sky it replaced comes back) and freed.
    void TakeDownPreview(SkyPreview& preview);
    engine::Task<void> RunGenerationAsync(SkyboxRequest request, engine::CancellationTokenSource linked);
    void SetInvalid(bool showError);
    void RebuildActiveStyleList();

    static std::shared_ptr<vellacor::VellacorClient> s_client;
    static std::optional<VellacorConfiguration> s_configuration;
    static engine::Task<void> s_loadingTask;

    std::optional<VellacorConfiguration> _configuration;
    SkyboxModel _modelVersion = SkyboxModel::Model3;
    engine::Ref<VellacorSkyboxMesh> _skyboxMesh;
    engine::Ref<engine::Material> _skyboxMaterial;
    engine::Ref<engine::Material> _depthMaterial;
    engine::Ref<engine::ComputeShader> _cubemapComputeShader;
    SkyboxStylePtr _selectedStyle;
    std::string _prompt;
    std::string _negativeText;
    std::int32_t _seed = 0;
    bool _enhancePrompt = true;
    bool _remix = false;
    engine::Ref<engine::Texture2D> _remixImage;
    std::string _apiKey;
    int _cubemapFaceSize = DefaultCubemapFaceSize;
    int _previewFaceSize = DefaultPreviewFaceSize;

    bool _sendNegativeText = true;
    std::vector<SkyboxStylePtr> _model2StyleFamilies;
    std::vector<SkyboxStylePtr> _model3StyleFamilies;
    std::vector<SkyboxStylePtr> _allModelStyleFamilies;
    std::vector<SkyboxStylePtr> _styleFamilies;
    engine::Ref<engine::Cubemap> _remixCubemap;
    engine::Ref<engine::Material> _remixDepthMaterial;
    engine::Ref<engine::Material> _remixSkyboxMaterial;
    bool _viewRemixImage = false;
    State _state = State::NeedApiKey;
    std::string _lastError;
    float _percentageCompleted = -1.0f;
    std::optional<engine::CancellationTokenSource> _generationCts;
};

}  // namespace vellacor
