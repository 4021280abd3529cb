/*
 * Turns one skybox record of a service reply into a shared object, writes it back as JSON, and
 * downloads the files its exports name. Parsing fills the export map, the loading tasks look
 * entries up in it, and each entry passes through DownloadExport, which logs failures, into
 * LoadExport, which picks the treatment by key. Textures and cubemaps end up in the record's asset
 * map, while other known files stay in the download cache. Parsing downloads nothing, so a loading
 * task has to finish before its assets can be asked for.
 */
#include "sdk/skybox/skybox_info.hpp"

#include <filesystem>

#include "engine/async/main_thread.hpp"
#include "engine/async/when_all.hpp"
#include "engine/core/log.hpp"
#include "engine/render/cubemap.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/skybox/export_utilities.hpp"
#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

namespace {

// Decides what LoadExport leaves behind: Texture and Cubemap give an entry in exportedAssets, File
// only a file in the download cache, Unknown nothing but a warning.
enum class ExportKind { Texture, Cubemap, File, Unknown };

// Keys are compared whole and case-sensitively. A new export key stays Unknown, and is not
// downloaded, until it is listed here.
ExportKind KindOf(std::string_view key) {
    if (key == "equirectangular-png" || key == "equirectangular-jpg" || key == "depth-map-png") {
        return ExportKind::Texture;
    }
    if (key == "cube-map-default-png" || key == "cube-map-roblox-png") return ExportKind::Cubemap;
    if (key == "hdri-hdr" || key == "hdri-exr" || key == "video-landscape-mp4" ||
        key == "video-portrait-mp4" || key == "video-square-mp4") {
        return ExportKind::File;
    }
    return ExportKind::Unknown;
}

// The extension of a file name with its dot; "" when there is none (also for "." and "..", and
// for a name that ends with the dot).
std::string Extension(std::string_view fileName) {
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size()) return {};
    // The last dot counts and is kept: "pano.v2.jpg" gives ".jpg".
    return std::string(fileName.substr(dot));
}

// The call's result is not checked: when fileName stays empty the extension is empty too, and a
// cache name built from it ends after the key.
std::string ExtensionOfUrl(std::string_view url) {
    std::string fileName;
    Rest::TryGetFileNameFromUrl(url, fileName);
    return Extension(fileName);
}

}  // namespace

std::shared_ptr<SkyboxInfo> SkyboxInfo::FromJson(const nlohmann::json& json) {
    JsonReader reader(json, "SkyboxInfo");
    auto info = std::make_shared<SkyboxInfo>();
    info->_id = reader.Int("id");
    info->_obfuscatedId = reader.Text("obfuscated_id");
    info->_skyboxStyleId = reader.Int("skybox_style_id");
    info->_skyboxStyleName = reader.Text("skybox_style_name");
    info->_model = reader.Enum<SkyboxModel>("model");
    info->_status = reader.Enum<vellacor::Status>("status");
    info->_queuePosition = reader.Int("queue_position");
    info->_type = reader.Text("type");
    info->_mainTextureUrl = reader.Address("file_url");
    info->_thumbUrl = reader.Address("thumb_url");
    info->_depthTextureUrl = reader.Address("depth_map_url");
    info->_title = reader.Text("title");
    info->_prompt = reader.Text("prompt");
    info->_negativeText = reader.Text("negative_text");
    info->_seed = reader.Int("seed");
    info->_remixId = reader.OptionalInt("remix_imagine_id");
    info->_remixObfuscatedId = reader.Text("remix_obfuscated_id");
    info->_isMyFavorite = reader.Bool("isMyFavorite");
    info->_createdAt = reader.Date("created_at");
    info->_updatedAt = reader.Date("updated_at");
    info->_dispatchedAt = reader.Date("dispatched_at");
    info->_processingAt = reader.Date("processing_at");
    info->_completedAt = reader.Date("completed_at");
    info->_errorMessage = reader.Text("error_message");
    info->_pusherChannel = reader.Text("pusher_channel");
    info->_pusherEvent = reader.Text("pusher_event");
    info->_apiKeyId = reader.OptionalInt("api_key_id");
    // A reply without an export map starts with an empty one. try_emplace leaves an existing key
    // alone, so an address the service listed wins over file_url and depth_map_url.
    info->_exports = reader.AddressMap("exports").value_or(std::map<std::string, std::string>{});
    // Every record offers its panorama and depth map as exports, whatever the service listed.
    info->_exports.try_emplace("equirectangular-png", info->_mainTextureUrl);
    info->_exports.try_emplace("depth-map-png", info->_depthTextureUrl);
    return info;
}

// The order of the Put calls is the order of the members in the output. Loaded textures are not
// written.
nlohmann::ordered_json SkyboxInfo::ToJson() const {
    JsonWriter writer;
    writer.Put("id", _id);
    writer.Put("obfuscated_id", _obfuscatedId);
    writer.Put("skybox_style_id", _skyboxStyleId);
    writer.Put("skybox_style_name", _skyboxStyleName);
    writer.PutEnum("Model", _model);
    writer.PutEnum("Status", _status);
    writer.Put("queue_position", _queuePosition);
    writer.Put("type", _type);
    writer.Put("file_url", _mainTextureUrl);
    writer.Put("thumb_url", _thumbUrl);
    writer.Put("depth_map_url", _depthTextureUrl);
    writer.Put("title", _title);
    writer.Put("prompt", _prompt);
    writer.Put("negative_text", _negativeText);
    writer.Put("seed", _seed);
    writer.Put("remix_imagine_id", _remixId);
    writer.Put("remix_obfuscated_id", _remixObfuscatedId);
    writer.Put("isMyFavorite", _isMyFavorite);
    writer.Put("created_at", _createdAt);
    writer.Put("updated_at", _updatedAt);
    writer.Put("dispatched_at", _dispatchedAt);
    writer.Put("processing_at", _processingAt);
    writer.Put("completed_at", _completedAt);
    writer.Put("error_message", _errorMessage);
    writer.Put("pusher_channel", _pusherChannel);
    writer.Put("pusher_event", _pusherEvent);
    writer.Put("api_key_id", _apiKeyId);
    writer.Put("exports", _exports);
    return writer.Take();
}

std::string SkyboxInfo::ToString() const {
    return JsonWriter::Dump(ToJson(), JsonSerializationOptions::Default().indentation);
}

// For id "ab12", key "depth-map-png" and an address ending in "/d.png" the name is
// "ab12-depth-map-png.png". LoadExport writes under this name and TryGetAssetCachePath looks for
// it, so after a change of the pattern files cached earlier are no longer found.
std::string SkyboxInfo::CacheFileName(std::string_view key, std::string_view url) const {
    return _obfuscatedId + "-" + std::string(key) + ExtensionOfUrl(url);
}

engine::Task<void> SkyboxInfo::LoadAssetsAsync(bool debug,
                                               engine::CancellationToken cancellationToken) {
    // The coroutine itself holds only a plain this pointer, so this local reference keeps the
    // record alive across the waits. lock() gives null, not an exception, for a record that no
    // shared_ptr owns.
    auto self = weak_from_this().lock();
    std::vector<engine::Task<void>> downloads;
    downloads.push_back(DownloadThumbnail(debug, cancellationToken));
    for (const auto& [key, url] : _exports) {
        downloads.push_back(DownloadExport({key, url}, debug, cancellationToken));
    }
    co_await engine::WhenAll(std::move(downloads));
}

engine::Task<void> SkyboxInfo::LoadAssetsAsync(std::vector<SkyboxExportOption> exportOptions,
                                               engine::CancellationToken cancellationToken) {
    auto self = weak_from_this().lock();
    co_await engine::MainThread{};
    std::vector<engine::Task<void>> downloads;
    for (const auto& option : exportOptions) {
        auto found = _exports.find(option.Key());
        if (found == _exports.end()) continue;
        downloads.push_back(DownloadExport(*found, false, cancellationToken));
    }
    // DownloadExport logs its own errors, so this catches what still escapes it. The caller sees a
    // normal end either way and learns the outcome from TryGetAsset or TryGetAssetCachePath.
    try {
        co_await engine::WhenAll(std::move(downloads));
    } catch (const std::exception& error) {
        engine::Log::Error(error.what());
    }
}

// Goes through the list form with one element and so shares its rules: an export the record lacks
// is passed over without a log line, and failures are logged, not thrown.
engine::Task<void> SkyboxInfo::LoadAssetAsync(SkyboxExportOption exportOption,
                                              engine::CancellationToken cancellationToken) {
    std::vector<SkyboxExportOption> options{std::move(exportOption)};
    co_await LoadAssetsAsync(std::move(options), std::move(cancellationToken));
}

engine::Task<void> SkyboxInfo::DownloadThumbnail(bool debug,
                                                 engine::CancellationToken cancellationToken) {
    auto self = weak_from_this().lock();
    if (IsBlank(_thumbUrl)) co_return;
    co_await engine::MainThread{};
    std::string url = _thumbUrl;
    std::string cacheName = _obfuscatedId + "-thumb" + ExtensionOfUrl(url);
    // The assignment runs only after the download succeeded. If it throws, the earlier thumbnail
    // stays and the exception leaves this task, as nothing here catches it.
    _thumbnail = co_await Rest::DownloadTextureAsync(url, cacheName, debug, cancellationToken);
}

engine::Task<void> SkyboxInfo::DownloadExport(std::pair<std::string, std::string> export_,
                                              bool debug,
                                              engine::CancellationToken cancellationToken) {
    auto self = weak_from_this().lock();
    co_await engine::MainThread{};
    // Both names refer into the by-value parameter, which lives in the coroutine frame and so
    // stays valid across the waits below.
    auto& [key, url] = export_;
    if (IsBlank(url)) {
        engine::Log::Error("No valid url for skybox " + _obfuscatedId + "." + key);
        co_return;
    }
    try {
        co_await LoadExport(key, url, debug, cancellationToken);
    } catch (const std::exception& error) {
        // A stop the caller asked for is not a failure of the export (and aborted downloads
        // surface as failed responses, so the token decides).
        bool cancelled = engine::IsCancellation(std::current_exception()) ||
                         cancellationToken.IsCancellationRequested();
        if (!cancelled) engine::Log::Error(error.what());
    }
}

// Lets its exceptions out to DownloadExport, which tells cancellations from errors. An asset is
// stored only after its download succeeded, so a failed reload keeps the one loaded before.
engine::Task<void> SkyboxInfo::LoadExport(std::string key, std::string url, bool debug,
                                          engine::CancellationToken cancellationToken) {
    std::string cacheName = CacheFileName(key, url);
    switch (KindOf(key)) {
        case ExportKind::Texture: {
            auto texture =
                co_await Rest::DownloadTextureAsync(url, cacheName, debug, cancellationToken);
            exportedAssets[key] = texture;
            break;
        }
        case ExportKind::Cubemap: {
            auto archive =
                co_await Rest::DownloadFileAsync(url, cacheName, {}, debug, cancellationToken);
            auto files = co_await ExportUtilities::UnZipAsync(archive, cancellationToken);
            std::vector<engine::Ref<engine::Texture2D>> faces;
            // The files are loaded one after another, so the faces keep the order UnZipAsync
            // returned, and BuildCubemap receives them in that order.
            for (const auto& file : files) {
                faces.push_back(
                    co_await Rest::DownloadTextureAsync("file://" + file, {}, debug, cancellationToken));
            }
            // Stored once all faces are in: a failure at any file throws past this line and leaves
            // no half-built cubemap.
            exportedAssets[key] = ExportUtilities::BuildCubemap(faces);
            break;
        }
        case ExportKind::File:
            // The returned path is not kept, since CacheFileName can rebuild it. exportedAssets
            // gets no entry, so HDR and video files are reached through TryGetAssetCachePath, not
            // TryGetAsset.
            co_await Rest::DownloadFileAsync(url, cacheName, {}, debug, cancellationToken);
            break;
        case ExportKind::Unknown:
            engine::Log::Warning("No download task defined for " + key + "!");
            break;
    }
}

bool SkyboxInfo::TryGetAssetCachePath(const SkyboxExportOption& exportOption,
                                      std::string& localCachedPath) const {
    // Cleared first, so the early returns leave no path from an earlier call.
    localCachedPath.clear();
    auto found = _exports.find(exportOption.Key());
    if (found == _exports.end()) return false;
    if (ExtensionOfUrl(found->second).empty()) return false;
    // The cache keeps the last segment of a download's name; look where the download wrote.
    std::string cacheName;
    Rest::TryGetFileNameFromUrl(CacheFileName(exportOption.Key(), found->second), cacheName);
    auto path = std::filesystem::path(Rest::DownloadCacheDirectory()) / cacheName;
    return Rest::TryGetDownloadCacheItem("file://" + path.string(), localCachedPath);
}

// Silent when the record has no such export, since loading could not help then.
void SkyboxInfo::WarnNotLoaded(const SkyboxExportOption& exportOption) const {
    if (_exports.contains(exportOption.Key())) {
        engine::Log::Warning(exportOption.Key() +
                             " exists, but has not been loaded. Have you called LoadAssetsAsync?");
    }
}

}  // namespace vellacor
