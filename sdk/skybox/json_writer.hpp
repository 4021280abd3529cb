#pragma once
// Writes a record as a JSON object, member by member in the record's order, with the SDK's JSON
// settings: a member holding the default of its type (0, false, empty text, absent optional, the
// zero date, an enumeration's 0) is left out; a present optional is written even when it holds 0.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor {

// While one lives, records written on this thread keep their members that hold a default (a zero
// count, a false flag, an empty text): for output that programs read, where a missing member
// would be ambiguous. The SDK's own texts (ToString, error messages) leave them out as before.
class KeepDefaultMembers {
public:
    KeepDefaultMembers() : previous_(active_) { active_ = true; }
    ~KeepDefaultMembers() { active_ = previous_; }
    KeepDefaultMembers(const KeepDefaultMembers&) = delete;
    KeepDefaultMembers& operator=(const KeepDefaultMembers&) = delete;
    static bool Active() { return active_; }

private:
    bool previous_;
    static inline thread_local bool active_ = false;
};

class JsonWriter {
public:
    JsonWriter() : object_(nlohmann::ordered_json::object()) {}

    void Put(std::string_view name, const std::string& value);
    void Put(std::string_view name, const char* value) = delete;
    void Put(std::string_view name, const std::optional<std::string>& value);
    void Put(std::string_view name, std::int32_t value);
    void Put(std::string_view name, const std::optional<std::int32_t>& value);
    void Put(std::string_view name, bool value);
    void Put(std::string_view name, const std::optional<bool>& value);
    void Put(std::string_view name, DateTime value);
    void Put(std::string_view name, const std::map<std::string, std::string>& value);
    // Written even when empty (it is present).
    void PutJson(std::string_view name, nlohmann::ordered_json value);

    template <class E>
    void PutEnum(std::string_view name, E value) {
        if (Omit(value == E{})) return;
        object_[std::string(name)] = WriteEnum(value);
    }
    template <class E>
    void PutEnum(std::string_view name, const std::optional<E>& value) {
        if (value) object_[std::string(name)] = WriteEnum(*value);
    }

    const nlohmann::ordered_json& Json() const { return object_; }
    nlohmann::ordered_json Take() { return std::move(object_); }

    // The text form of a record: indented (`indent` spaces) or compact (-1); bytes that are not
    // UTF-8 are replaced rather than failing, since the text often ends up in an error message.
    static std::string Dump(const nlohmann::ordered_json& json, int indent);

private:
    static bool Omit(bool isDefault);
    nlohmann::ordered_json object_;
};

}  // namespace vellacor
