#pragma once
// The JSON settings of the SDK: every reply of the Skybox service is read with them and every
// record is written with them for display (ToString, error messages). Members that hold the
// default of their type are left out when writing; enumerations are written as their names, or
// as the text given to a value ("Model 2"), and read from such a name in any letter case or from
// a number. The readers and writers of the records (json_reader.hpp, json_writer.hpp) apply them;
// this header holds the settings themselves and the enumeration names.

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/string_utils.hpp"

namespace vellacor {

// The settings; one process-wide value, made once and never changed (VellacorClient exposes it).
struct JsonSerializationOptions {
    bool omitDefaultValues = true;
    bool enumsAsNames = true;
    bool enumsIgnoreCase = true;
    bool enumsFromNumbers = true;
    // Spaces per level in the indented text form of records.
    int indentation = 2;

    static const JsonSerializationOptions& Default();
};

// Dates and times on the wire (UTC). The default value is "the zero date": it is not written.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// ISO 8601: "YYYY-MM-DD", optionally "T" or a blank and "HH:MM[:SS[.fraction]]", optionally "Z"
// or an offset "+HH:MM" / "+HHMM" / "+HH". Throws JsonReadError for anything else.
DateTime ParseDateTime(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ", with ".ffffff" when there are fractions of a second.
std::string FormatDateTime(DateTime value);

// A reply whose shape does not match the record it is read into.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One value of an enumeration: its name in code and, when it has one, the text it is written as.
template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
    std::string_view text = {};
};

// Specialised next to each enumeration of the wire format with
// `static constexpr std::array<EnumEntry<E>, N> entries`.
template <class E>
struct EnumNames;

// The value's name ("Complete"); the decimal number for a value outside the enumeration.
template <class E>
std::string EnumName(E value) {
    for (const auto& entry : EnumNames<E>::entries) {
        if (entry.value == value) return std::string(entry.name);
    }
    return std::to_string(static_cast<std::int64_t>(value));
}

// What the value is written as: its given text, else its name, else (outside the enumeration) its
// number.
template <class E>
nlohmann::json WriteEnum(E value) {
    for (const auto& entry : EnumNames<E>::entries) {
        if (entry.value == value) {
            return std::string(entry.text.empty() ? entry.name : entry.text);
        }
    }
    return static_cast<std::int64_t>(value);
}

// Reads a name or given text in any letter case, or a number (any number, also one outside the
// enumeration, as the service may send states that this client does not know); null reads as the
// default value. `member` names the member in the error.
template <class E>
E ReadEnum(const nlohmann::json& value, std::string_view member) {
    if (value.is_null()) return E{};
    if (value.is_number_integer()) return static_cast<E>(value.get<std::int64_t>());
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (const auto& entry : EnumNames<E>::entries) {
            if (engine::EqualsIgnoreCase(text, entry.name) ||
                (!entry.text.empty() && engine::EqualsIgnoreCase(text, entry.text))) {
                return entry.value;
            }
        }
        if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos) {
            try {
                return static_cast<E>(std::stoll(text));
            } catch (const std::exception&) {
            }
        }
        throw JsonReadError("Unknown value \"" + text + "\" for \"" + std::string(member) + "\"");
    }
    throw JsonReadError("Expected a name or a number for \"" + std::string(member) + "\", got " +
                        value.dump());
}

}  // namespace vellacor
