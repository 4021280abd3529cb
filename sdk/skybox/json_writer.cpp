/*
 * Collects members in an ordered object, so they appear in the order of the calls. Plain values
 * pass through Omit, which decides whether a default is dropped; optionals are tested for presence
 * alone, while maps and ready-made JSON are stored without a test.
 */
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

void JsonWriter::Put(std::string_view name, const std::string& value) {
    if (Omit(value.empty())) return;
    object_[std::string(name)] = value;
}

void JsonWriter::Put(std::string_view name, const std::optional<std::string>& value) {
    if (value) object_[std::string(name)] = *value;
}

void JsonWriter::Put(std::string_view name, std::int32_t value) {
    if (Omit(value == 0)) return;
    object_[std::string(name)] = value;
}

void JsonWriter::Put(std::string_view name, const std::optional<std::int32_t>& value) {
    if (value) object_[std::string(name)] = *value;
}

void JsonWriter::Put(std::string_view name, bool value) {
    if (Omit(!value)) return;
    object_[std::string(name)] = value;
}

void JsonWriter::Put(std::string_view name, const std::optional<bool>& value) {
    if (value) object_[std::string(name)] = *value;
}

void JsonWriter::Put(std::string_view name, DateTime value) {
    if (Omit(value == DateTime{})) return;
    object_[std::string(name)] = FormatDateTime(value);
}

void JsonWriter::Put(std::string_view name, const std::map<std::string, std::string>& value) {
    auto map = nlohmann::ordered_json::object();
    // Keys come out sorted, because that is how std::map iterates.
    for (const auto& [key, text] : value) map[key] = text;
    object_[std::string(name)] = std::move(map);
}

void JsonWriter::PutJson(std::string_view name, nlohmann::ordered_json value) {
    object_[std::string(name)] = std::move(value);
}

std::string JsonWriter::Dump(const nlohmann::ordered_json& json, int indent) {
    return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool JsonWriter::Omit(bool isDefault) {
    // Evaluated at each write, so a KeepDefaultMembers affects only members put while it lives,
    // not those already left out.
    return isDefault && JsonSerializationOptions::Default().omitDefaultValues && !KeepDefaultMembers::Active();
}

}  // namespace vellacor
