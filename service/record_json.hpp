#pragma once
// The JSON shapes of the service's replies: skybox records, export jobs, the style menu and
// error bodies. Files are stored by name and turned into addresses here, so records stay right
// when the service comes back on another port.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/service_store.hpp"

namespace service {

// "2024-05-01T12:34:56Z" (UTC, whole seconds).
std::string Iso8601(double seconds);
// "Model 2" / "Model 3".
std::string ModelName(int model);

// The record clients read as SkyboxInfo. Dates not reached yet and the remix members of a
// skybox that is not a remix are left out; texts are always present ("" when empty).
nlohmann::json SkyboxJson(const SkyboxRow& row,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& baseUrl);
// The record clients read as SkyboxExportRequest.
nlohmann::json ExportJson(const ExportRow& row, const std::string& skyboxObfuscatedId,
                          const std::string& baseUrl);
// The menu for one model (2 or 3), or for both when `model` is 0.
nlohmann::json MenuJson(int model, const std::string& baseUrl);

// Preview file names of a style or family.
std::string StylePreviewJpg(int styleId);
std::string StylePreviewPng(int styleId);

}  // namespace service
