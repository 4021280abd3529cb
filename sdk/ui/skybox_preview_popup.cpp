/*
 * Shows one history record in the details popup and fetches the pictures for it. ShowPreviewPopup
 * stores the record, starts GetSkyboxTextures without waiting for it and fills the labels; that
 * task reads the process-wide cache, downloads what is absent and passes the result to
 * ShowTextures if the record is still the current one. Button, toggle and generator handlers live
 * from OnEnable to OnDisable. Because tasks can finish after the user has moved on, _skybox must
 * be set before one starts, and it is compared again when one ends.
 */
#include "sdk/ui/skybox_preview_popup.hpp"

#include <optional>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/skybox/json_serialization_options.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "sdk/ui/culture_text.hpp"

namespace vellacor {
namespace {

// Colours only the value: "Seed: " + White("42") keeps the caption in the label's own colour and
// turns just the 42 white.
std::string White(const std::string& value) { return "<color=\"white\">" + value + "</color>"; }

// Labels are optional settings, so one that was not wired is skipped and the rest of the popup
// still fills.
void SetText(const engine::Ref<engine::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// Switches the whole object that carries the component, so a hidden part also gives up its place
// in the layout.
template <class T>
void ShowObjectOf(const engine::Ref<T>& component, bool shown) {
    if (component) component->GameObject().SetActive(shown);
}

// One texture download for the preview; a failure is logged and gives none.
engine::Task<engine::Ref<engine::Texture2D>> Settle(engine::Task<engine::Ref<engine::Texture2D>> download,
                                                   engine::CancellationToken token) {
    // Turning a failure into an empty texture here lets GetSkyboxTextures await two downloads in
    // turn: a failed panorama cannot keep the depth map from arriving.
    try {
        co_return co_await download;
    } catch (...) {
        auto error = std::current_exception();
        // Cancellation is expected when the popup is destroyed, so it is not logged, whether it
        // shows as the error itself or only on the token.
        if (!engine::IsCancellation(error) && !token.IsCancellationRequested())
            engine::Log::Exception(error, "SkyboxPreviewPopup.GetSkyboxTextures");
    }
    co_return engine::Ref<engine::Texture2D>{};
}

}  // namespace

// The map is built at the first call and shared by every popup instance, so its textures outlive
// the popup that downloaded them.
std::unordered_map<std::string, SkyboxPreviewPopup::CachedTextures>& SkyboxPreviewPopup::ImageCache() {
    static std::unordered_map<std::string, CachedTextures> cache;
    return cache;
}

const engine::Ref<engine::Material>& SkyboxPreviewPopup::PreviewMaterial() {
    if (!_previewMaterial) {
        // The lookup by name is a fallback for a popup whose shader setting was left empty.
        if (!_skyboxShader) _skyboxShader = engine::Shader::Find(PanoramicShaderName);
        _previewMaterial = engine::MakeObject<engine::Material>(_skyboxShader);
        _previewMaterial->SetName(std::string(PreviewMaterialName));
        if (_previewSkyboxRenderer) _previewSkyboxRenderer->SetSharedMaterial(_previewMaterial);
    }
    return _previewMaterial;
}

// Only the material belongs to this popup. The textures it showed stay in ImageCache for later
// openings and must not be destroyed here.
void SkyboxPreviewPopup::OnDestroy() {
    if (_previewMaterial) engine::Object::Destroy(_previewMaterial);
}

// A null record leaves the popup as it is, neither filled nor opened.
void SkyboxPreviewPopup::ShowPreviewPopup(SkyboxInfoPtr imagineResult) {
    if (!imagineResult) return;
    // Set before the texture task starts, because that task compares its own record with _skybox
    // when its downloads end.
    _skybox = imagineResult;
    engine::Forget(GetSkyboxTextures(imagineResult), "SkyboxPreviewPopup.GetSkyboxTextures");

    const SkyboxInfo& record = *imagineResult;
    SetText(_titleText, "World #" + std::to_string(record.Id()));
    SetText(_statusText, "Status: " + White(EnumName(record.Status())));
    SetText(_promptText, record.Prompt());
    SetText(_negativePromptText, record.NegativeText());
    // The heading and the scroll area vanish together when the negative text is blank, so no empty
    // section remains.
    bool hasNegativeText = !IsBlank(record.NegativeText());
    ShowObjectOf(_negativeTextTitle, hasNegativeText);
    ShowObjectOf(_negativePromptScrollRect, hasNegativeText);
    // On or Off follows the record's depth address, not the download, so the status line can say
    // On while the picture is still on its way or has failed.
    std::string depthLine = "Depth Map: " + White(IsBlank(record.DepthTextureUrl()) ? "Off" : "On");
    SetText(_depthMapText, depthLine);
    SetText(_depthMapStatusText, depthLine);
    SetText(_seedText, "Seed: " + White(std::to_string(record.Seed())));
    SetText(_styleText, "Style: " + White(culture::TitleCase(record.SkyboxStyleName())));
    SetText(_typeText, "Type: " + White(culture::TitleCase(record.Type())));
    SetText(_dateCompletedText, "Date Completed: " + White(culture::ShortDate(record.CompletedAt())));
    SetText(_remixDetails, record.RemixId() ? "Remixed From: " + White("World #" + std::to_string(*record.RemixId())) : "");
    // An empty line would still take its place in the column.
    ShowObjectOf(_remixDetails, record.RemixId().has_value());
    // Setting the toggle with notification would run OnLikeToggleValueChanged and flip the
    // favourite on the server just by opening the popup.
    if (_likeToggle) _likeToggle->SetIsOnWithoutNotify(record.IsMyFavorite());
    Show(_model3Tag, record.Model() == SkyboxModel::Model3);
    // Activated last, so the popup appears with its labels already filled.
    GameObject().SetActive(true);
}

void SkyboxPreviewPopup::OnEnable() {
    if (_viewButton) viewHandle_ = _viewButton->OnClick().Subscribe([this] { OnViewButtonClicked(); });
    if (_closeButton) closeHandle_ = _closeButton->OnClick().Subscribe([this] { OnCloseButtonClicked(); });
    if (_likeToggle) {
        likeHandle_ = _likeToggle->OnValueChanged().Subscribe([this](bool value) {
            engine::Forget(OnLikeToggleValueChanged(value), "SkyboxPreviewPopup.OnLikeToggleValueChanged");
        });
    }
    if (_generator) {
        stateHandle_ = _generator->OnStateChanged.Subscribe([this](State state) { Generator_OnStateChanged(state); });
        // The event reports changes only, so the button is also set once from the present state;
        // the generator may have changed while the popup was disabled.
        Generator_OnStateChanged(_generator->CurrentState());
    } else if (_viewButton) {
        _viewButton->SetInteractable(false);
    }
}

void SkyboxPreviewPopup::OnDisable() {
    if (_viewButton) _viewButton->OnClick().Unsubscribe(viewHandle_);
    if (_closeButton) _closeButton->OnClick().Unsubscribe(closeHandle_);
    if (_likeToggle) _likeToggle->OnValueChanged().Unsubscribe(likeHandle_);
    if (_generator) _generator->OnStateChanged.Unsubscribe(stateHandle_);
}

// The passed state is ignored in favour of the generator's current one, which also covers a
// generator that is gone: the button is then disabled.
void SkyboxPreviewPopup::Generator_OnStateChanged(State) {
    if (_viewButton) _viewButton->SetInteractable(_generator && _generator->CurrentState() == State::Ready);
}

void SkyboxPreviewPopup::ShowTextures(const CachedTextures& textures) {
    auto& material = PreviewMaterial();
    material->SetMainTexture(textures.panorama);
    // PreviewMaterial assigns the renderer only when it makes the material; repeating it here
    // reaches a renderer that was wired later.
    if (_previewSkyboxRenderer) _previewSkyboxRenderer->SetSharedMaterial(material);
    if (_depthPreviewImage) _depthPreviewImage->SetTexture(textures.depth);
    bool hasDepth = static_cast<bool>(textures.depth);
    ShowObjectOf(_depthMapText, hasDepth);
    ShowObjectOf(_depthPreviewImage, hasDepth);
}

engine::Task<void> SkyboxPreviewPopup::GetSkyboxTextures(SkyboxInfoPtr result) {
    auto self = engine::RefTo(*this);
    try {
        // The previous record's pictures are cleared first, so they do not stand beside the new
        // record's labels during a download.
        ShowObjectOf(_depthMapText, false);
        ShowObjectOf(_depthPreviewImage, false);
        if (_depthPreviewImage) _depthPreviewImage->SetTexture(nullptr);
        PreviewMaterial()->SetMainTexture(nullptr);

        auto& cache = ImageCache();
        const std::string id = result->ObfuscatedId();
        const bool wantsDepth = !IsBlank(result->DepthTextureUrl());
        CachedTextures textures;
        if (auto found = cache.find(id); found != cache.end()) {
            textures = found->second;
            // A depth map counts as missing only if the record has an address for one: a panorama
            // alone is complete without that address and incomplete with it.
            const bool complete = textures.panorama && (textures.depth || !wantsDepth);
            // While another task is loading this record, the pictures at hand are shown and no
            // second download starts.
            if (textures.loading || complete) {
                ShowTextures(textures);
                co_return;
            }
            // A download failed at an earlier opening: the missing pictures are asked for again.
        }
        // Marked as loading before the first co_await, so an opening that comes in between finds
        // the entry. A picture kept from an earlier attempt stays in it.
        cache[id] = CachedTextures{textures.panorama, textures.depth, true};

        auto token = DestroyCancellationToken();
        std::optional<engine::Task<engine::Ref<engine::Texture2D>>> panoramaTask, depthTask;
        // Both tasks are created before either is awaited, so the two downloads can overlap.
        if (!textures.panorama)
            panoramaTask = Settle(Rest::DownloadTextureAsync(result->MainTextureUrl(), {}, false, token), token);
        if (wantsDepth && !textures.depth)
            depthTask = Settle(Rest::DownloadTextureAsync(result->DepthTextureUrl(), {}, false, token), token);
        if (panoramaTask) textures.panorama = co_await *panoramaTask;
        if (depthTask) textures.depth = co_await *depthTask;
        textures.loading = false;
        // Stored even if another record is on screen by now. A failed picture stays empty with
        // loading off, which is what makes the next opening ask for it again.
        ImageCache()[id] = textures;

        // If record A is still loading when B is opened, A's textures go into the cache but not
        // onto the screen. The check on self comes first because the members may be used only
        // while the popup exists.
        if (self && _skybox && _skybox->ObfuscatedId() == id) ShowTextures(textures);
    } catch (...) {
        auto error = std::current_exception();
        if (!engine::IsCancellation(error) && !DestroyCancellationToken().IsCancellationRequested())
            engine::Log::Exception(error, "SkyboxPreviewPopup.GetSkyboxTextures");
    }
}

void SkyboxPreviewPopup::OnCloseButtonClicked() {
    GameObject().SetActive(false);
    // The next record opens with the camera back at its starting view instead of where the user
    // dragged it.
    if (_previewCamera) _previewCamera->ResetView();
}

void SkyboxPreviewPopup::OnViewButtonClicked() {
    // A copy of its own keeps the record for the download, whatever the history callback does to
    // _skybox.
    auto record = _skybox;
    if (_toggleHistoryPanel) _toggleHistoryPanel();
    GameObject().SetActive(false);
    if (_generator && record) {
        // The token is tied to the popup's destruction, not to its hiding, so the line above does
        // not cancel the download.
        engine::Forget(_generator->DownloadResultAsync(record, true, DestroyCancellationToken()),
                       "SkyboxPreviewPopup.OnViewButtonClicked");
    }
}

// The new toggle value is unused: the request flips the favourite on the server, and the answer
// decides what the toggle finally shows.
engine::Task<void> SkyboxPreviewPopup::OnLikeToggleValueChanged(bool) {
    auto self = engine::RefTo(*this);
    // The user may open another record during the request, so the one that was clicked is held
    // here and compared afterwards.
    auto skybox = _skybox;
    if (!skybox) co_return;
    auto client = VellacorSkyboxGenerator::VellacorClient();
    auto token = DestroyCancellationToken();
    SkyboxInfoPtr answer;
    try {
        answer = co_await client->SkyboxEndpoint().ToggleFavoriteAsync(skybox->Id(), token);
    } catch (...) {
        // A request cut short because this object went away is no failure.
        if (token.IsCancellationRequested()) co_return;
        // Passed on to the Forget call in OnEnable, which started this task under its name.
        throw;
    }
    // A late answer about a record no longer shown changes nothing on screen.
    if (self && _likeToggle && answer && _skybox && _skybox->Id() == skybox->Id())
        _likeToggle->SetIsOnWithoutNotify(answer->IsMyFavorite());
}

}  // namespace vellacor
