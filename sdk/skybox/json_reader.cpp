/*
 * Turns the members of a parsed JSON object into typed values and throws JsonReadError where a
 * value does not fit. Text comes in through ParseJson, and a JsonReader is then laid over an
 * object of the result: its getters look a member up with Find, convert it and hand a misfit to
 * Fail. Text, Int and Bool put a default over their optional counterparts, while Address and
 * AddressMap add a scheme check to Text and TextMap. The reader refers to the JSON without copying
 * it, so that JSON must outlive the reader and the pointers Find returns.
 */
#include "sdk/skybox/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/string_utils.hpp"

namespace vellacor {

namespace {

// A static, so that ArrayOrEmpty can return a reference that stays valid after the call.
const nlohmann::json& EmptyArray() {
    static const nlohmann::json empty = nlohmann::json::array();
    return empty;
}

// The whole text must be the number: "12" gives 12, while "12px", " 12", "+12", an empty text and
// "3000000000" (beyond 32 bits) give nothing.
std::optional<std::int32_t> ParseInt(std::string_view text) {
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

nlohmann::json ParseJson(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Not only syntax errors: a number beyond a double ("2e4444") is out_of_range.
        throw JsonReadError(std::string("The reply is not JSON: ") + error.what());
    }
}

JsonReader::JsonReader(const nlohmann::json& object, std::string_view record)
    : object_(object), record_(record) {
    // Find relies on this check, because it.key() throws the library's own exception for anything
    // but an object.
    if (!object_.is_object()) {
        throw JsonReadError("Expected a JSON object for " + record_ + ", got " +
                            object_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

// A member that is present but null comes back as a pointer to a null value, so callers test for
// both. The second pass walks the keys in sorted order: asked for "id" in an object holding "ID"
// and "Id", it returns "ID".
const nlohmann::json* JsonReader::Find(std::string_view name) const {
    auto exact = object_.find(name);
    if (exact != object_.end()) return &*exact;
    for (auto it = object_.begin(); it != object_.end(); ++it) {
        if (engine::EqualsIgnoreCase(it.key(), name)) return &*it;
    }
    return nullptr;
}

bool JsonReader::Has(std::string_view name) const {
    const auto* value = Find(name);
    return value && !value->is_null();
}

// Declared [[noreturn]], which is why getters may end in a call to it without returning a value.
// The replace handler matters because dump would otherwise throw its own exception on bytes that
// are not UTF-8 and hide this error.
void JsonReader::Fail(std::string_view name, std::string_view expected,
                      const nlohmann::json& value) const {
    throw JsonReadError("Expected " + std::string(expected) + " for \"" + std::string(name) +
                        "\" of " + record_ + ", got " +
                        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string JsonReader::Text(std::string_view name) const {
    return OptionalText(name).value_or(std::string());
}

std::optional<std::string> JsonReader::OptionalText(std::string_view name) const {
    const auto* value = Find(name);
    if (!value || value->is_null()) return std::nullopt;
    // An empty text counts as present here; Text then makes it look the same as a missing member.
    if (value->is_string()) return value->get<std::string>();
    // Ids that one service sends as numbers and another as text.
    if (value->is_number() || value->is_boolean()) return value->dump();
    Fail(name, "a text", *value);
}

std::int32_t JsonReader::Int(std::string_view name) const {
    return OptionalInt(name).value_or(0);
}

std::optional<std::int32_t> JsonReader::OptionalInt(std::string_view name) const {
    const auto* value = Find(name);
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_number_integer()) {
        auto number = value->get<std::int64_t>();
        if (number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(number);
        }
    } else if (value->is_number_float()) {
        double number = value->get<double>();
        // The range is tested before the cast, since casting a double outside it is undefined. 7.0
        // and 1e3 read as 7 and 1000; 7.5 drops through to Fail.
        if (std::trunc(number) == number && number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(number);
        }
    } else if (value->is_string()) {
        // A text that ParseInt rejects also ends in Fail, so a malformed number is not mistaken
        // for an absent one.
        if (auto parsed = ParseInt(value->get_ref<const std::string&>())) return parsed;
    }
    Fail(name, "a 32-bit integer", *value);
}

bool JsonReader::Bool(std::string_view name) const {
    return OptionalBool(name).value_or(false);
}

std::optional<bool> JsonReader::OptionalBool(std::string_view name) const {
    const auto* value = Find(name);
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Any integer but 0 is true, so 2 reads as true. A fraction form such as 1.0 and a text such
    // as "1" match no branch and fail.
    if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (engine::EqualsIgnoreCase(text, "true")) return true;
        if (engine::EqualsIgnoreCase(text, "false")) return false;
    }
    Fail(name, "true or false", *value);
}

DateTime JsonReader::Date(std::string_view name) const {
    const auto* value = Find(name);
    if (!value || value->is_null()) return DateTime{};
    if (!value->is_string()) Fail(name, "a date text", *value);
    try {
        return ParseDateTime(value->get_ref<const std::string&>());
    } catch (const JsonReadError&) {
        // Raised again through Fail so that the message names the member and the record.
        Fail(name, "an ISO 8601 date", *value);
    }
}

std::optional<std::map<std::string, std::string>> JsonReader::TextMap(
    std::string_view name) const {
    const auto* value = Find(name);
    if (!value || value->is_null()) return std::nullopt;
    // Some services send an empty list where they mean an empty object.
    if (value->is_array() && value->empty()) return std::map<std::string, std::string>{};
    if (!value->is_object()) Fail(name, "an object of texts", *value);
    std::map<std::string, std::string> map;
    for (auto it = value->begin(); it != value->end(); ++it) {
        // The key is kept with an empty text, so callers still see that the service listed it.
        if (it->is_null()) {
            map[it.key()] = {};
        } else if (it->is_string()) {
            map[it.key()] = it->get<std::string>();
        } else {
            // Stricter than OptionalText: a number or boolean is not converted, and one such value
            // fails the whole map.
            Fail(name, "an object of texts", *value);
        }
    }
    return map;
}

namespace {
// True unless the text names a scheme other than http or https ("file:", "ftp:", "data:"...).
// Blank and scheme-less texts pass: they reach no local file.
bool IsWebAddress(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    const auto colon = text.find(':');
    // Leaving on a colon at position 0 also guarantees that scheme is not empty when
    // scheme.front() is read below.
    if (colon == std::string_view::npos || colon == 0) return true;
    const std::string_view scheme = text.substr(0, colon);
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // What precedes the colon counts as a scheme only if it starts with a letter and continues
    // with letters, digits, "+", "-" or ".". In "/a:b" that part is "/a", so the text passes as
    // having no scheme; "host:80" is taken as scheme "host" and refused.
    const bool isScheme = alpha(scheme.front()) && std::all_of(scheme.begin(), scheme.end(), [&](char c) {
                              return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
                          });
    return !isScheme || engine::EqualsIgnoreCase(scheme, "http") || engine::EqualsIgnoreCase(scheme, "https");
}
}  // namespace

std::string JsonReader::Address(std::string_view name) const {
    std::string address = Text(name);
    // Find cannot return nullptr here: a missing or null member gives an empty text, which passes
    // the check. The address is returned as received, leading blanks included.
    if (!IsWebAddress(address)) Fail(name, "an http or https address", *Find(name));
    return address;
}

std::optional<std::map<std::string, std::string>> JsonReader::AddressMap(std::string_view name) const {
    auto map = TextMap(name);
    if (map) {
        for (const auto& [key, address] : *map) {
            // The key is joined to the member name, so an error points at the entry, as in
            // "files.depth". One refused address fails the whole map.
            if (!IsWebAddress(address)) Fail(std::string(name) + "." + key, "an http or https address", address);
        }
    }
    return map;
}

// The result refers into the reader's JSON or to the shared empty list, so it can be iterated
// without a null check but must not outlive that JSON. The elements are not checked here.
const nlohmann::json& ArrayOrEmpty(const JsonReader& reader, std::string_view name) {
    const auto* value = reader.Find(name);
    if (!value || value->is_null()) return EmptyArray();
    if (!value->is_array()) {
        throw JsonReadError("Expected a list for \"" + std::string(name) + "\", got " +
                            value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return *value;
}

}  // namespace vellacor
