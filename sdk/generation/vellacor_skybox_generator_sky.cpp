// The generator's sky from a downloaded panorama on the CPU path: the download through the cache,
// the decode and conversion on worker threads, and the preview sky shown on the way.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/async/main_thread.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/io/io_error.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_settings.hpp"
#include "sdk/client/download_addresses.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"

namespace vellacor {
namespace {

constexpr std::string_view kFileScheme = "file://";

bool IsImageError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const engine::ImageError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// What a download shows ahead of its result. Main thread only, except `open`, which the posted
// preview reads on the main thread too.
struct VellacorSkyboxGenerator::SkyPreview {
    bool enabled = false;  // the download may show one
    bool open = true;      // the download has not ended
    bool linear = false;
    engine::Ref<engine::Cubemap> cube;
    engine::Ref<engine::Material> material;
    engine::Ref<engine::Material> replaced;  // the sky it took the place of
};

std::shared_ptr<VellacorSkyboxGenerator::SkyPreview> VellacorSkyboxGenerator::MakeSkyPreview(bool enabled, bool linear) {
    auto preview = std::make_shared<SkyPreview>();
    preview->enabled = enabled;
    preview->linear = linear;
    return preview;
}

void VellacorSkyboxGenerator::SetPreviewFaceSize(int size) {
    if (size < 0) throw std::invalid_argument("The preview face size must not be negative");
    _previewFaceSize = size;
}

engine::Task<PanoramaSkyDecoder::Faces> VellacorSkyboxGenerator::DownloadSkyFacesAsync(
    std::string url, std::shared_ptr<SkyPreview> preview, bool debug, engine::CancellationToken token) {
    auto self = engine::RefTo(*this);
    const PanoramaSkyDecoder::Settings settings{_cubemapFaceSize, preview->enabled ? _previewFaceSize : 0,
                                                preview->linear};
    // A cached file that does not decode (cut short, or damaged on disk) is dropped and fetched
    // again from its address, once, as texture downloads do; a fetched one is dropped too.
    std::string fileName, cachedPath;
    Rest::TryGetFileNameFromUrl(url, fileName);
    const bool fromCache = url.find(kFileScheme) == std::string::npos &&
                           Rest::TryGetDownloadCacheItem(fileName, cachedPath);

    // Posted from the decoding thread; shown only while this download runs. The generator is
    // kept alive by this coroutine until then.
    VellacorSkyboxGenerator* generator = this;
    PanoramaSkyDecoder::PreviewReady onPreview = [preview, generator](PanoramaSkyDecoder::Faces faces) {
        auto shared = std::make_shared<PanoramaSkyDecoder::Faces>(std::move(faces));
        engine::MainThread::TryPost([preview, generator, shared] {
            if (preview->open) generator->ShowPreview(*preview, std::move(*shared));
        });
    };
    PanoramaSkyDecoder::Cancelled cancelled = [token] { return token.IsCancellationRequested(); };

    for (int attempt = 0;; ++attempt) {
        std::string path = co_await Rest::DownloadFileAsync(url, {}, {}, debug, token);
        if (path.rfind(kFileScheme, 0) == 0) path.erase(0, kFileScheme.size());
        auto work = [path, settings, onPreview, cancelled] {
            return PanoramaSkyDecoder::DecodeFile(path, settings, onPreview, cancelled);
        };
        std::exception_ptr failure;
        try {
            co_return co_await engine::Run(work);
        } catch (...) {
            failure = std::current_exception();
        }
        if (token.IsCancellationRequested() || !IsImageError(failure)) std::rethrow_exception(failure);
        // Bytes that do not decode do not stay in the cache: they would be served for ever.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        DownloadAddresses::Forget(url);  // its other names hold the same bytes
        if (attempt > 0 || !fromCache) std::rethrow_exception(failure);
        engine::Log::Warning("The cached file \"" + path + "\" does not decode; downloading it again.");
    }
}

void VellacorSkyboxGenerator::ShowPreview(SkyPreview& preview, PanoramaSkyDecoder::Faces faces) {
    if (!preview.open || preview.material) return;
    auto cube = engine::MakeObject<engine::Cubemap>(faces.size, std::move(faces.pixels), engine::TextureFormat::RGBA32,
                                                    false, preview.linear);
    cube->SetName("Preview sky");
    cube->Apply(false);
    auto material = CreateSkyboxMaterial(cube);
    if (!material) {
        engine::ObjectUtils::Destroy(cube);
        return;
    }
    preview.cube = std::move(cube);
    preview.material = std::move(material);
    preview.replaced = engine::RenderSettings::Skybox();
    SetSkyboxMaterial(preview.material);
}

void VellacorSkyboxGenerator::TakeDownPreview(SkyPreview& preview) {
    preview.open = false;
    if (!preview.material) return;
    if (engine::RenderSettings::Skybox() == preview.material) {
        // Still on show: the download did not apply its result. The sky it covered comes back
        // (or, when that one is gone meanwhile, what the generator shows by itself).
        if (preview.replaced) {
            SetSkyboxMaterial(preview.replaced);
        } else {
            UpdateSkyboxAndDepthMesh();
        }
        if (engine::RenderSettings::Skybox() == preview.material) SetSkyboxMaterial(nullptr);
    }
    engine::ObjectUtils::Destroy(preview.material);
    engine::ObjectUtils::Destroy(preview.cube);
    preview.material = nullptr;
    preview.cube = nullptr;
    preview.replaced = nullptr;
}

}  // namespace vellacor
