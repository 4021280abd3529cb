/*
 * Converts an export option to and from JSON; both directions name the same four keys, so a key
 * changed in one must be changed in the other.
 */
#include "sdk/skybox/skybox_export_option.hpp"

#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

SkyboxExportOption SkyboxExportOption::FromJson(const nlohmann::json& json) {
    JsonReader reader(json, "SkyboxExportOption");
    return SkyboxExportOption(reader.Text("name"), reader.Int("id"), reader.Text("key"),
                              reader.Bool("isPremium"));
}

nlohmann::ordered_json SkyboxExportOption::ToJson() const {
    JsonWriter writer;
    writer.Put("name", _name);
    writer.Put("id", _id);
    writer.Put("key", _key);
    writer.Put("isPremium", _isPremium);
    return writer.Take();
}

}  // namespace vellacor
