#pragma once
// One generated skybox: the record the service keeps (prompt, style, state, the addresses of its
// panorama, depth map, thumbnail and exports) and the textures loaded for it. Records are shared
// (std::shared_ptr) between the screen, the generator and the operations that load their assets,
// so the loading operations keep the record alive while they run.
//
// Exports: export key ("equirectangular-jpg", "cube-map-default-png", ...) to file address. Every
// record offers "equirectangular-png" (the main address) and "depth-map-png" (the depth address),
// added when the service's map lacks them. Loading turns image exports into Texture2D, cube-map
// zips into a Cubemap and stores other files (HDR, video) in the download cache only; files are
// cached as "<obfuscated id>-<key><extension>", the thumbnail as "<obfuscated id>-thumb<ext>".

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"
#include "engine/core/object.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/base_response.hpp"
#include "sdk/skybox/json_serialization_options.hpp"
#include "sdk/skybox/skybox_export_option.hpp"
#include "sdk/skybox/skybox_model.hpp"
#include "sdk/skybox/status.hpp"

namespace vellacor {

class SkyboxInfo : public BaseResponse, public std::enable_shared_from_this<SkyboxInfo> {
public:
    SkyboxInfo() = default;
    // Reads one skybox object of a reply. Throws JsonReadError.
    static std::shared_ptr<SkyboxInfo> FromJson(const nlohmann::json& json);
    // The wire members in the record's order, defaults left out; the model and the state are
    // written under "Model" and "Status".
    nlohmann::ordered_json ToJson() const;
    // ToJson as indented text: what error messages embed.
    std::string ToString() const;

    std::int32_t Id() const { return _id; }
    const std::string& ObfuscatedId() const { return _obfuscatedId; }
    std::int32_t SkyboxStyleId() const { return _skyboxStyleId; }
    const std::string& SkyboxStyleName() const { return _skyboxStyleName; }
    SkyboxModel Model() const { return _model; }
    vellacor::Status Status() const { return _status; }
    std::int32_t QueuePosition() const { return _queuePosition; }
    const std::string& Type() const { return _type; }
    const std::string& MainTextureUrl() const { return _mainTextureUrl; }
    void SetMainTextureUrl(std::string url) { _mainTextureUrl = std::move(url); }
    const std::string& ThumbUrl() const { return _thumbUrl; }
    const std::string& DepthTextureUrl() const { return _depthTextureUrl; }
    void SetDepthTextureUrl(std::string url) { _depthTextureUrl = std::move(url); }
    const std::string& Title() const { return _title; }
    const std::string& Prompt() const { return _prompt; }
    const std::string& NegativeText() const { return _negativeText; }
    std::int32_t Seed() const { return _seed; }
    std::optional<std::int32_t> RemixId() const { return _remixId; }
    const std::string& RemixObfuscatedId() const { return _remixObfuscatedId; }
    bool IsMyFavorite() const { return _isMyFavorite; }
    void SetIsMyFavorite(bool favorite) { _isMyFavorite = favorite; }
    DateTime CreatedAt() const { return _createdAt; }
    DateTime UpdatedAt() const { return _updatedAt; }
    DateTime DispatchedAt() const { return _dispatchedAt; }
    DateTime ProcessingAt() const { return _processingAt; }
    DateTime CompletedAt() const { return _completedAt; }
    const std::string& ErrorMessage() const { return _errorMessage; }
    const std::string& PusherChannel() const { return _pusherChannel; }
    void SetPusherChannel(std::string channel) { _pusherChannel = std::move(channel); }
    const std::string& PusherEvent() const { return _pusherEvent; }
    void SetPusherEvent(std::string event) { _pusherEvent = std::move(event); }
    std::optional<std::int32_t> ApiKeyId() const { return _apiKeyId; }
    const std::map<std::string, std::string>& Exports() const { return _exports; }

    // A skybox stands for its Id where a number is wanted.
    operator std::int32_t() const { return _id; }

    // ---- Loaded assets (main thread only; owned by whoever holds the record) ----

    // The downloaded thumbnail; none until LoadAssetsAsync.
    const engine::Ref<engine::Texture2D>& Thumbnail() const { return _thumbnail; }
    void SetThumbnail(engine::Ref<engine::Texture2D> thumbnail) { _thumbnail = std::move(thumbnail); }
    // Export key to its loaded Texture2D or Cubemap.
    const std::map<std::string, engine::Ref<engine::Texture>>& ExportedAssets() const {
        return exportedAssets;
    }

    // Loads the thumbnail and every export, all at once. A thumbnail failure fails the task;
    // export failures are logged by DownloadExport. `debug` logs every response.
    engine::Task<void> LoadAssetsAsync(bool debug, engine::CancellationToken cancellationToken = {});
    // Loads the exports named by `exportOptions` that the record has; failures are logged.
    engine::Task<void> LoadAssetsAsync(std::vector<SkyboxExportOption> exportOptions,
                                       engine::CancellationToken cancellationToken = {});
    engine::Task<void> LoadAssetAsync(SkyboxExportOption exportOption,
                                      engine::CancellationToken cancellationToken = {});
    // Loads one export (key, address). Never fails: problems are logged (a cancellation ends it
    // quietly).
    engine::Task<void> DownloadExport(std::pair<std::string, std::string> export_, bool debug,
                                      engine::CancellationToken cancellationToken = {});

    // The loaded asset of `exportOption` as T (Texture2D or Cubemap). False, with a warning when
    // the record has the export but it was not loaded. Throws std::bad_cast when the loaded asset
    // is of another type.
    template <class T>
    bool TryGetAsset(const SkyboxExportOption& exportOption, engine::Ref<T>& asset) const {
        auto found = exportedAssets.find(exportOption.Key());
        if (found != exportedAssets.end()) {
            asset = engine::RefCast<T>(found->second);
            if (!asset && found->second) throw std::bad_cast();
            return true;
        }
        asset = nullptr;
        WarnNotLoaded(exportOption);
        return false;
    }
    // The "file://" address of the export's cached file; false (and "") when the record has no
    // such export, its address has no file extension, or the file is not in the cache.
    bool TryGetAssetCachePath(const SkyboxExportOption& exportOption,
                              std::string& localCachedPath) const;

    // The download cache name of an export: "<obfuscated id>-<key><extension of the address>".
    std::string CacheFileName(std::string_view key, std::string_view url) const;

private:
    engine::Task<void> DownloadThumbnail(bool debug, engine::CancellationToken cancellationToken);
    engine::Task<void> LoadExport(std::string key, std::string url, bool debug,
                                  engine::CancellationToken cancellationToken);
    void WarnNotLoaded(const SkyboxExportOption& exportOption) const;

    std::int32_t _id = 0;
    std::string _obfuscatedId;
    std::int32_t _skyboxStyleId = 0;
    std::string _skyboxStyleName;
    SkyboxModel _model{};
    vellacor::Status _status{};
    std::int32_t _queuePosition = 0;
    std::string _type;
    std::string _mainTextureUrl;
    std::string _thumbUrl;
    std::string _depthTextureUrl;
    std::string _title;
    std::string _prompt;
    std::string _negativeText;
    std::int32_t _seed = 0;
    std::optional<std::int32_t> _remixId;
    std::string _remixObfuscatedId;
    bool _isMyFavorite = false;
    DateTime _createdAt{};
    DateTime _updatedAt{};
    DateTime _dispatchedAt{};
    DateTime _processingAt{};
    DateTime _completedAt{};
    std::string _errorMessage;
    std::string _pusherChannel;
    std::string _pusherEvent;
    std::optional<std::int32_t> _apiKeyId;
    std::map<std::string, std::string> _exports;

    engine::Ref<engine::Texture2D> _thumbnail;
    std::map<std::string, engine::Ref<engine::Texture>> exportedAssets;
};

using SkyboxInfoPtr = std::shared_ptr<SkyboxInfo>;

}  // namespace vellacor
