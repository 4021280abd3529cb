// The generator's generation: input tests, the request, progress, the result's download and
// conversion into a Zenithor asset, the materials, applying them, and the remix image.
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "engine/async/progress.hpp"
#include "engine/async/unhandled_error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/render/graphics_device.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_settings.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

namespace vellacor {
namespace {

// Turns a prompt and a style into a skybox on show, and handles the image a remix can start from.
// GenerateSkybox tests the input and starts RunGenerationAsync, which waits for the service's
// result and hands it to DownloadResultAsync; that one loads the textures, builds an asset with
// its own materials and puts it on _skyboxMesh. UpdateSkyboxAndDepthMesh then picks what is seen
// from the remix image, the asset or the default materials, so it has to run after a change to
// either of the first two. Cancel and the component's destruction both stop a run through its
// linked token.
constexpr std::string_view kSkyTextureProperty = "_Tex";
constexpr std::string_view kDepthMapProperty = "_DepthMap";

// Takes the reference itself, so the caller's variable is null afterwards and a second call does
// nothing.
template <class T>
void DestroyAndClear(engine::Ref<T>& object) {
    if (object) engine::ObjectUtils::Destroy(object);
    object = nullptr;
}

}  // namespace

bool VellacorSkyboxGenerator::HasSkyboxMetadata() const {
    return _skyboxMesh && _skyboxMesh->SkyboxAsset();
}

// These are the two sources GenerateSkybox can remix from: the id of the asset on the mesh, or an
// image.
bool VellacorSkyboxGenerator::CanRemix() const { return HasSkyboxMetadata() || _remixImage; }

// Progress goes to -1 whenever a generation ends, whether it failed, finished or was cancelled.
void VellacorSkyboxGenerator::SetGenerateFailed(std::string text) {
    SetError(std::move(text));
    UpdateProgress(-1.0f);
    SetState(State::Ready);
}

// ---- Generation ----

void VellacorSkyboxGenerator::GenerateSkybox() {
    // The input tests come before any change of state: a refused call sets the error text and
    // leaves a running generation alone.
    if (IsBlank(_prompt)) {
        SetError(std::string(PromptEmptyText));
        return;
    }
    SkyboxStylePtr style = SelectedStyle();
    if (!style) {
        SetError(std::string(NoStyleText));
        return;
    }
    // An optional, because the constructor can throw inside the try while the request is still
    // needed after it.
    std::optional<SkyboxRequest> request;
    try {
        // The remix image goes out as the control image (encoded as PNG here).
        request.emplace(style, _prompt, _remix ? _remixImage : engine::Ref<engine::Texture2D>(),
                        _sendNegativeText ? _negativeText : std::string(), _enhancePrompt, _seed);
    } catch (...) {
        engine::Log::Error(engine::ErrorMessage(std::current_exception()));
        SetError(std::string(GenerateFailedPrefix) + engine::ErrorMessage(std::current_exception()));
        return;
    }
    // An image takes precedence over an id. With _remix on, no image and an asset whose id is 42
    // on the mesh, the request carries 42; with an image set, no id is added.
    if (_remix && !_remixImage) {
        if (!HasSkyboxMetadata()) {
            SetError(std::string(MissingSkyboxIdText));
            return;
        }
        request->SetRemixImagineId(_skyboxMesh->SkyboxAsset()->Id());
    }
    ClearError();
    SetState(State::Generating);
    // A generation still running keeps its own (linked) source; only Cancel reaches the newest.
    _generationCts.reset();
    _generationCts.emplace();
    // The run gets a source of its own that follows both tokens, so it can still be cancelled by
    // destruction after _generationCts has been reset.
    auto linked = engine::CancellationTokenSource::CreateLinkedTokenSource(_generationCts->Token(),
                                                                           DestroyCancellationToken());
    // Nobody awaits this task, so RunGenerationAsync has to turn failures of the request and the
    // download into an error text itself.
    engine::Forget(RunGenerationAsync(std::move(*request), std::move(linked)),
                   "VellacorSkyboxGenerator.GenerateSkybox");
}

engine::Task<void> VellacorSkyboxGenerator::RunGenerationAsync(SkyboxRequest request,
                                                               engine::CancellationTokenSource linked) {
    // Members are used after each co_await, so the coroutine holds a reference to the generator
    // for its whole length.
    auto self = engine::RefTo(*this);
    const engine::CancellationToken token = linked.Token();
    // Reports posted before the generation ended or was cancelled may arrive after it; they
    // must not move the progress of a generator that is no longer generating this one.
    auto ended = std::make_shared<bool>(false);
    std::exception_ptr failure;
    try {
        UpdateProgress(10.0f);
        auto progress = std::make_shared<engine::Progress<SkyboxInfoPtr>>(
            [this, self, token, ended](const SkyboxInfoPtr& info) {
                if (*ended || token.IsCancellationRequested() || !info) return;
                switch (info->Status()) {
                    case Status::Pending: UpdateProgress(20.0f); break;
                    case Status::Dispatched: UpdateProgress(30.0f); break;
                    case Status::Processing:
                        // The service gives no percentage here, so each report adds 2 while the
                        // value is below 80. From 30 it takes 25 reports to get to 80, the value
                        // set once the result is in.
                        if (_percentageCompleted < 80.0f) UpdateProgress(_percentageCompleted + 2.0f);
                        break;
                    default: break;
                }
            });
        std::shared_ptr<vellacor::VellacorClient> client = VellacorClient();
        SkyboxInfoPtr result = co_await client->SkyboxEndpoint().GenerateSkyboxAsync(
            std::move(request), std::nullopt, progress, std::nullopt, token);
        // A missing result and one with an error status are thrown, so that they take the same way
        // out as a failed request.
        if (!result) throw VellacorException(std::string(NoResultText));
        if (result->Status() == Status::Error) throw VellacorException(result->ErrorMessage());
        // The service's rewritten prompt replaces the user's and the option goes off; otherwise
        // the next run would enhance a text that is already enhanced.
        if (_enhancePrompt) {
            _prompt = result->Prompt();
            _enhancePrompt = false;
            OnPropertyChanged();
        }
        UpdateProgress(80.0f);
        co_await DownloadResultAsync(result, true, token);
    } catch (...) {
        // Only stored here: the flag below must be set before progress is reset, or a late report
        // could move it again.
        failure = std::current_exception();
    }
    *ended = true;
    // Only the caller's cancellation (Cancel, or the component's destruction) ends quietly. A job
    // the service aborted arrives as a cancellation error too, but nobody here asked for it: the
    // user is told, as for any other failure.
    if (failure && !token.IsCancellationRequested()) {
        const std::string message = engine::ErrorMessage(failure);
        engine::Log::Error("VellacorSkyboxGenerator.GenerateSkybox failed: " + message);
        SetGenerateFailed(std::string(GenerateFailedPrefix) + message);
    }
    UpdateProgress(-1.0f);
    SetState(State::Ready);
}

// Also works with nothing running: then only progress and state are reset. A cancelled run leaves
// RunGenerationAsync without an error text.
void VellacorSkyboxGenerator::Cancel() {
    if (_generationCts) {
        _generationCts->Cancel();
        _generationCts.reset();
    }
    UpdateProgress(-1.0f);
    SetState(State::Ready);
}

engine::Task<void> VellacorSkyboxGenerator::DownloadResultAsync(SkyboxInfoPtr result, bool setSkybox,
                                                                engine::CancellationToken cancellationToken) {
    if (!result) throw ArgumentNullException("result");
    auto self = engine::RefTo(*this);
    const engine::Ref<engine::ComputeShader> computeShader =
        engine::GraphicsDevice::Current().SupportsComputeShaders() && _cubemapComputeShader
            ? _cubemapComputeShader
            : engine::Ref<engine::ComputeShader>();
    const bool debug = s_client && s_client->EnableDebug();
    const bool withDepth = !IsBlank(result->DepthTextureUrl());
    // Without a kernel the cube is made on the worker threads while the panorama decodes, with a
    // preview on the way; the kernel path converts a decoded texture on the device.
    const bool onCpu = !computeShader;

    const bool linear = engine::QualitySettings::ActiveColorSpace() == engine::ColorSpace::Linear;
    std::shared_ptr<SkyPreview> preview = MakeSkyPreview(setSkybox && _previewFaceSize > 0, linear);
    // However this ends (applied, failed, cancelled), the preview goes.
    struct PreviewGuard {
        VellacorSkyboxGenerator& generator;
        SkyPreview& preview;
        ~PreviewGuard() { generator.TakeDownPreview(preview); }
    } previewGuard{*this, *preview};

    engine::Task<engine::Ref<engine::Texture2D>> panoramaDownload;
    engine::Task<PanoramaSkyDecoder::Faces> facesDownload;
    if (onCpu) {
        facesDownload = DownloadSkyFacesAsync(result->MainTextureUrl(), preview, debug, cancellationToken);
    } else {
        panoramaDownload = Rest::DownloadTextureAsync(result->MainTextureUrl(), {}, debug, cancellationToken);
    }
    engine::Task<engine::Ref<engine::Texture2D>> depthDownload;
    if (withDepth) {
        depthDownload = Rest::DownloadTextureAsync(result->DepthTextureUrl(), {}, debug, cancellationToken);
    }
    engine::Ref<engine::Texture2D> panorama;
    PanoramaSkyDecoder::Faces faces;
    engine::Ref<engine::Texture2D> depth;
    std::exception_ptr failure;
    try {
        if (onCpu) {
            faces = co_await facesDownload;
        } else {
            panorama = co_await panoramaDownload;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (withDepth) {
        try {
            depth = co_await depthDownload;
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    const bool cancelled = cancellationToken.IsCancellationRequested() ||
                           (failure && engine::IsCancellation(failure));
    if (failure || cancelled) {
        // Either both textures or none: what did arrive is freed.
        DestroyAndClear(panorama);
        DestroyAndClear(depth);
        faces = {};
        if (cancelled) co_return;
        // A picture that did not arrive whole (cut short, refused, not a picture) fails the
        // result: an asset without textures would put an empty sky on show and pass for a
        // success. The sky on show stays, and the caller reports the failure (a generation as
        // its error text, the history and the preview in the log).
        std::rethrow_exception(failure);
    }

    engine::Ref<Zenithor> asset = Zenithor::FromSkyboxInfo(*result);
    if (faces.size > 0) {
        auto cube = engine::MakeObject<engine::Cubemap>(faces.size, std::move(faces.pixels),
                                                        engine::TextureFormat::RGBA32, false, linear);
        cube->Apply(false);
        asset->SetSkyboxTexture(std::move(cube));
    } else if (panorama) {
        try {
            asset->SetSkyboxTexture(PanoramicToCubemap::Convert(panorama, computeShader, _cubemapFaceSize));
        } catch (...) {
            DestroyAndClear(panorama);
            DestroyAndClear(depth);
            throw;
        }
        DestroyAndClear(panorama);
    }
    asset->SetDepthTexture(depth);
    asset->SetDepthMaterial(CreateDepthMaterial(asset->SkyboxTexture(), asset->DepthTexture()));
    asset->SetSkyboxMaterial(CreateSkyboxMaterial(asset->SkyboxTexture()));
    if (setSkybox) {
        engine::Ref<Zenithor> previous = _skyboxMesh ? _skyboxMesh->SkyboxAsset() : nullptr;
        SetSkyboxMetadata(asset);
        UpdateSkyboxAndDepthMesh();
        ReleaseReplacedAsset(previous);
        SetState(State::Ready);
    } else {
        // Nobody holds this asset: its textures and materials go now; the files stay cached.
        asset->DestroyContents();
    }
}

// ---- Applying an asset ----

void VellacorSkyboxGenerator::ReleaseReplacedAsset(const engine::Ref<Zenithor>& previous) {
    // Setting the same asset again must not destroy it.
    if (!previous || (_skyboxMesh && _skyboxMesh->SkyboxAsset() == previous)) return;
    // Still on show (a remix image is viewed instead, or the new asset had no sky): kept.
    const auto& sky = previous->SkyboxMaterial();
    const auto& depth = previous->DepthMaterial();
    if (sky && engine::RenderSettings::Skybox() == sky) return;
    auto renderer = _skyboxMesh ? _skyboxMesh->MeshRenderer() : nullptr;
    if (depth && renderer && renderer->SharedMaterial() == depth) return;
    // A cube of 2048 faces is about 100 MB: a session that switches worlds often must not keep
    // every one it showed.
    previous->DestroyContents();
}

// Copies the asset's settings back into the generator, so that the next generation starts from
// them, and then hands the asset to the mesh.
void VellacorSkyboxGenerator::SetSkyboxMetadata(const engine::Ref<Zenithor>& skybox) {
    if (!skybox) return;
    SetPrompt(skybox->Prompt());
    _sendNegativeText = !IsBlank(skybox->NegativeText());
    SetNegativeText(skybox->NegativeText());
    SetModelVersion(skybox->Model());
    RebuildActiveStyleList();
    const std::int32_t styleId = skybox->SkyboxStyleId();
    // A family with members is matched by its members alone; its own id counts only when it has
    // none. With family 5 holding styles 51 and 52, id 51 selects that member and id 5 selects
    // nothing. The search does not stop at a match, so the last one wins.
    for (const auto& family : _allModelStyleFamilies) {
        if (!family) continue;
        const auto& members = family->FamilyStyles();
        if (members && !members->empty()) {
            for (const auto& member : *members) {
                if (member && member->Id() == styleId) SetSelectedStyle(member);
            }
        } else if (family->Id() == styleId) {
            SetSelectedStyle(family);
        }
    }
    // The mesh is the asset's only holder here: without one, HasSkyboxMetadata stays false.
    if (_skyboxMesh) _skyboxMesh->SetSkyboxAsset(skybox);
}

// The remix image comes first if it is to be viewed, then the asset, then the default materials.
void VellacorSkyboxGenerator::UpdateSkyboxAndDepthMesh() {
    engine::Ref<engine::Material> sky;
    if (_remixImage && _viewRemixImage) {
        EnsureRemixImageCubemap();
        SetDepthMaterial(_remixDepthMaterial);
        sky = _remixSkyboxMaterial;
    } else if (HasSkyboxMetadata()) {
        const engine::Ref<Zenithor>& asset = _skyboxMesh->SkyboxAsset();
        if (asset->DepthMaterial()) SetDepthMaterial(asset->DepthMaterial());
        // An asset without a sky material leaves the current sky in place.
        if (!asset->SkyboxMaterial()) return;
        sky = asset->SkyboxMaterial();
    } else {
        SetDepthMaterial(_depthMaterial);
        sky = _skyboxMaterial;
    }
    SetSkyboxMaterial(sky);
}

// Works on a copy, so the template in _skyboxMaterial keeps its own texture. Without a template
// the result is null.
engine::Ref<engine::Material> VellacorSkyboxGenerator::CreateSkyboxMaterial(const engine::Ref<engine::Texture>& texture) {
    if (!_skyboxMaterial) return nullptr;
    auto material = engine::MakeObject<engine::Material>(*_skyboxMaterial);
    material->SetTexture(kSkyTextureProperty, texture);
    return material;
}

engine::Ref<engine::Material> VellacorSkyboxGenerator::CreateDepthMaterial(
    const engine::Ref<engine::Texture>& texture, const engine::Ref<engine::Texture>& depthTexture) {
    if (!_depthMaterial) return nullptr;
    auto material = engine::MakeObject<engine::Material>(*_depthMaterial);
    material->SetMainTexture(texture);
    // A null depthTexture is set as well, which clears a depth map copied from the template. The
    // remix image relies on this, as it has no depth.
    if (material->HasProperty(kDepthMapProperty)) material->SetTexture(kDepthMapProperty, depthTexture);
    return material;
}

void VellacorSkyboxGenerator::SetSkyboxMaterial(const engine::Ref<engine::Material>& material) {
    engine::RenderSettings::SetSkybox(material);
    // Ambient light and reflections come from the sky, so they are refreshed after it has changed.
    engine::DynamicGI::UpdateEnvironment();
}

void VellacorSkyboxGenerator::SetDepthMaterial(const engine::Ref<engine::Material>& material) {
    if (!_skyboxMesh) return;
    if (auto renderer = _skyboxMesh->MeshRenderer()) renderer->SetSharedMaterial(material);
}

// ---- Remix image ----

void VellacorSkyboxGenerator::SetRemixImage(engine::Ref<engine::Texture2D> image) {
    // Without this test, setting the same image again would destroy it just before it is used.
    if (image == _remixImage) return;
    // The generator owns the image it was given: it destroys it on replacement and in OnDestroy.
    DestroyRemixImage();
    _remixImage = std::move(image);
    _viewRemixImage = static_cast<bool>(_remixImage);
    UpdateSkyboxAndDepthMesh();
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetViewRemixImage(bool view) {
    _viewRemixImage = view;
    UpdateSkyboxAndDepthMesh();
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::EnsureRemixImageCubemap() {
    if (!_remixImage) return;
    if (!_remixCubemap) {
        // Faces as wide as the image, but never wider than a downloaded world's faces nor than
        // the device can hold: a 6144 panorama would otherwise make 6144 faces (900 MB of cube
        // for detail a 2048 face already shows, as a face spans a quarter of the image).
        const int faceSize = std::min({_remixImage->Width(), _cubemapFaceSize,
                                       engine::GraphicsDevice::Current().MaxCubemapSize()});
        _remixCubemap = PanoramicToCubemap::Convert(_remixImage, _cubemapComputeShader, faceSize);
    }
    if (!_remixDepthMaterial) {
        _remixDepthMaterial = CreateDepthMaterial(_remixCubemap, nullptr);
    } else {
        _remixDepthMaterial->SetMainTexture(_remixCubemap);
    }
    if (!_remixSkyboxMaterial) {
        _remixSkyboxMaterial = CreateSkyboxMaterial(_remixCubemap);
    } else {
        _remixSkyboxMaterial->SetTexture(kSkyTextureProperty, _remixCubemap);
    }
}

void VellacorSkyboxGenerator::DestroyRemixImage() {
    DestroyAndClear(_remixImage);
    DestroyAndClear(_remixCubemap);
    DestroyAndClear(_remixDepthMaterial);
    DestroyAndClear(_remixSkyboxMaterial);
}

// Only the remix objects are freed here; the asset on the mesh is left alone.
void VellacorSkyboxGenerator::OnDestroy() { DestroyRemixImage(); }

}  // namespace vellacor
