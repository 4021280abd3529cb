#pragma once
// Reads the members of one JSON object of a service reply into a record. A member that is
// missing or null reads as the default of its type (0, false, empty text, absent optional, the
// zero date). Names are matched exactly first and then without regard to letter case, so a
// record's own text form reads back. Values are converted leniently where the meaning is plain
// (a number sent as text, an id sent as a number); anything else fails with JsonReadError naming
// the member.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor {

// Parses a reply body; a body that is not JSON fails with JsonReadError carrying the parser's text.
nlohmann::json ParseJson(std::string_view text);

class JsonReader {
public:
    // `record` names the record in errors. Throws JsonReadError when `object` is not an object.
    JsonReader(const nlohmann::json& object, std::string_view record);

    // The member's value, or nullptr when it is missing.
    const nlohmann::json* Find(std::string_view name) const;
    bool Has(std::string_view name) const;

    std::string Text(std::string_view name) const;
    // Absent when missing or null (the tip text, which may be null).
    std::optional<std::string> OptionalText(std::string_view name) const;
    std::int32_t Int(std::string_view name) const;
    std::optional<std::int32_t> OptionalInt(std::string_view name) const;
    bool Bool(std::string_view name) const;
    std::optional<bool> OptionalBool(std::string_view name) const;
    DateTime Date(std::string_view name) const;
    // An object of texts; null values read as empty texts. Absent when missing or null.
    std::optional<std::map<std::string, std::string>> TextMap(std::string_view name) const;
    // An address the reply names for a file. One that names a scheme other than http or https
    // (a "file://" address would have the program read, copy or show a local file) fails with
    // JsonReadError: a service names files on the web only.
    std::string Address(std::string_view name) const;
    // TextMap whose values are addresses, checked as Address checks them.
    std::optional<std::map<std::string, std::string>> AddressMap(std::string_view name) const;

    template <class E>
    E Enum(std::string_view name) const {
        const auto* value = Find(name);
        return value ? ReadEnum<E>(*value, name) : E{};
    }

    const nlohmann::json& Json() const { return object_; }

private:
    [[noreturn]] void Fail(std::string_view name, std::string_view expected,
                           const nlohmann::json& value) const;

    const nlohmann::json& object_;
    std::string record_;
};

// The array under `name` of a reply (an empty list when missing or null).
const nlohmann::json& ArrayOrEmpty(const JsonReader& reader, std::string_view name);

}  // namespace vellacor
