/*
 * Turns stored skybox and export rows and the style catalogue into the JSON that clients see.
 * SkyboxJson and ExportJson map one row each, and MenuJson walks the catalogue through StyleJson.
 * They share FileUrl for links and Iso8601 for dates, and hold no state of their own. File links
 * of a skybox or export stay empty strings until its status is complete, so the keys are present
 * in every reply.
 */
#include "service/record_json.hpp"

#include <cmath>
#include <ctime>

#include "service/job_runner.hpp"
#include "service/style_catalogue.hpp"

namespace service {
namespace {

// An empty name gives an empty URL rather than a link to the bare files directory. The name is
// appended as it stands, with no escaping.
std::string FileUrl(const std::string& baseUrl, const std::string& name) {
    return name.empty() ? std::string() : baseUrl + "/files/" + name;
}

// Leaves the key out when there is no value, instead of writing null.
void PutDate(nlohmann::json& j, const char* name, const std::optional<double>& value) {
    if (value) j[name] = Iso8601(*value);
}

// With `family` set, `s.items` must not be empty, since the preview comes from its first item;
// MenuJson passes true only for entries that have items. The items are rendered with `family`
// false, so nesting stops at one level.
nlohmann::json StyleJson(const CatalogueStyle& s, const std::string& baseUrl, bool family) {
    nlohmann::json j;
    j["id"] = s.id;
    j["name"] = s.name;
    j["type"] = family ? "family" : "style";
    j["description"] = s.description;
    // Limits that are not set are omitted, so a missing key means the catalogue gives none.
    if (s.maxChar) j["max-char"] = *s.maxChar;
    if (s.negativeTextMaxChar) j["negative-text-max-char"] = *s.negativeTextMaxChar;
    const int previewId = family ? s.items.front().id : s.id;
    j["image"] = FileUrl(baseUrl, StylePreviewPng(previewId));
    j["image_jpg"] = FileUrl(baseUrl, StylePreviewJpg(previewId));
    j["sort_order"] = s.sortOrder;
    j["premium"] = s.premium;
    j["new"] = s.isNew;
    j["experimental"] = s.experimental;
    j["status"] = s.status;
    j["model"] = ModelName(s.model);
    j["model_version"] = s.model;
    if (family) {
        j["items"] = nlohmann::json::array();
        for (const auto& item : s.items) j["items"].push_back(StyleJson(item, baseUrl, false));
    }
    return j;
}

}  // namespace

// Formats seconds since the Unix epoch as UTC in whole seconds. Rounding is downwards, also before
// 1970: 1.9 gives 1970-01-01T00:00:01Z and -0.5 gives 1969-12-31T23:59:59Z.
std::string Iso8601(double seconds) {
    auto whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm utc{};
    // gmtime_r fills the caller's own struct, so concurrent calls do not share the static buffer
    // of gmtime.
    gmtime_r(&whole, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string ModelName(int model) { return "Model " + std::to_string(model); }

// StyleJson builds its preview links from these two names, so a changed pattern changes the links
// in the menu too.
std::string StylePreviewJpg(int styleId) { return "style-" + std::to_string(styleId) + "-preview.jpg"; }
std::string StylePreviewPng(int styleId) { return "style-" + std::to_string(styleId) + "-preview.png"; }

nlohmann::json SkyboxJson(const SkyboxRow& row,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& baseUrl) {
    const bool complete = row.status == kComplete;
    nlohmann::json j;
    j["id"] = row.id;
    j["obfuscated_id"] = row.obfuscatedId;
    j["skybox_style_id"] = row.styleId;
    j["skybox_style_name"] = row.styleName;
    j["model"] = ModelName(row.model);
    j["status"] = row.status;
    j["queue_position"] = row.queuePosition;
    j["type"] = "skybox";
    j["file_url"] = complete ? FileUrl(baseUrl, PanoramaFileName(row.obfuscatedId)) : "";
    j["thumb_url"] = complete ? FileUrl(baseUrl, ThumbnailFileName(row.obfuscatedId)) : "";
    j["depth_map_url"] = complete ? FileUrl(baseUrl, DepthFileName(row.obfuscatedId)) : "";
    j["title"] = row.title;
    j["prompt"] = row.prompt;
    j["negative_text"] = row.negativeText;
    j["seed"] = row.seed;
    // Both remix keys appear together or not at all.
    if (row.remixId) {
        j["remix_imagine_id"] = *row.remixId;
        j["remix_obfuscated_id"] = row.remixObfuscatedId;
    }
    j["isMyFavorite"] = row.favorite;
    j["created_at"] = Iso8601(row.createdAt);
    j["updated_at"] = Iso8601(row.updatedAt);
    PutDate(j, "dispatched_at", row.dispatchedAt);
    PutDate(j, "processing_at", row.processingAt);
    PutDate(j, "completed_at", row.completedAt);
    j["error_message"] = row.errorMessage;
    j["pusher_channel"] = "status_update_" + row.obfuscatedId;
    j["pusher_event"] = "status_update";
    j["api_key_id"] = row.apiKeyId;
    // Starts as an object so that a skybox without files yields {} and not null. Should a key
    // occur twice in `files`, the later entry wins.
    auto exports = nlohmann::json::object();
    for (const auto& [key, name] : files) exports[key] = FileUrl(baseUrl, name);
    j["exports"] = exports;
    return j;
}

nlohmann::json ExportJson(const ExportRow& row, const std::string& skyboxObfuscatedId,
                          const std::string& baseUrl) {
    // An unknown type id gives a null pointer, which becomes an empty "type" while "type_id" still
    // carries the number.
    const auto* type = FindExportType(row.typeId);
    nlohmann::json j;
    j["id"] = row.id;
    j["file_url"] = row.status == kComplete ? FileUrl(baseUrl, row.fileName) : "";
    j["skybox_obfuscated_id"] = skyboxObfuscatedId;
    j["type"] = type ? type->key : "";
    j["type_id"] = row.typeId;
    j["status"] = row.status;
    j["queue_position"] = 0;
    j["error_message"] = row.errorMessage;
    j["pusher_channel"] = "export_status_update_" + row.id;
    j["pusher_event"] = "status_update";
    j["webhook_url"] = "";
    j["created_at"] = Iso8601(row.createdAt);
    return j;
}

// A `model` of 0 selects the whole catalogue. Otherwise the filter looks at the top-level entry
// only, so a matching family keeps all its items. No match gives an empty array.
nlohmann::json MenuJson(int model, const std::string& baseUrl) {
    auto menu = nlohmann::json::array();
    for (const auto& entry : StyleCatalogue::Default().Entries()) {
        if (model != 0 && entry.model != model) continue;
        menu.push_back(StyleJson(entry, baseUrl, !entry.items.empty()));
    }
    return menu;
}

}  // namespace service
