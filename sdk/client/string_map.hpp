#pragma once
// The map of texts used for request headers, response headers and query parameters: it keeps the
// order in which names were first added (that order goes on the wire), and setting an existing
// name replaces its value in place. Names compare exactly; FindIgnoreCase serves HTTP header
// lookups. A small vector: these maps hold a handful of pairs.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/string_utils.hpp"

namespace vellacor {

using engine::EqualsIgnoreCase;  // ASCII letter case does not count (HTTP header names)

class StringMap {
public:
    using value_type = std::pair<std::string, std::string>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    StringMap() = default;
    // Later pairs of the same name replace earlier ones.
    StringMap(std::initializer_list<value_type> pairs) {
        for (const auto& [name, value] : pairs) (*this)[name] = value;
    }

    // The value of `name`, added (empty) at the end when missing.
    std::string& operator[](std::string_view name) {
        auto it = find(name);
        if (it != pairs_.end()) return it->second;
        pairs_.emplace_back(std::string(name), std::string());
        return pairs_.back().second;
    }
    // Sets `name` to `value`, in place when present, at the end otherwise.
    void Set(std::string_view name, std::string value) { (*this)[name] = std::move(value); }
    // Adds the pair unless `name` is present; true when added.
    std::pair<iterator, bool> emplace(std::string name, std::string value) {
        auto it = find(name);
        if (it != pairs_.end()) return {it, false};
        pairs_.emplace_back(std::move(name), std::move(value));
        return {std::prev(pairs_.end()), true};
    }
    const std::string& at(std::string_view name) const {
        auto it = find(name);
        if (it == pairs_.end()) throw std::out_of_range("StringMap has no \"" + std::string(name) + "\"");
        return it->second;
    }
    iterator find(std::string_view name) {
        return std::find_if(pairs_.begin(), pairs_.end(), [&](const value_type& pair) { return pair.first == name; });
    }
    const_iterator find(std::string_view name) const {
        return std::find_if(pairs_.begin(), pairs_.end(), [&](const value_type& pair) { return pair.first == name; });
    }
    bool contains(std::string_view name) const { return find(name) != pairs_.end(); }
    std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
    // Removes `name`; the number of pairs removed (0 or 1).
    std::size_t erase(std::string_view name) {
        auto it = find(name);
        if (it == pairs_.end()) return 0;
        pairs_.erase(it);
        return 1;
    }
    // The value of `name` compared without regard to ASCII letter case, or null.
    const std::string* FindIgnoreCase(std::string_view name) const {
        for (const auto& [key, value] : pairs_) {
            if (EqualsIgnoreCase(key, name)) return &value;
        }
        return nullptr;
    }

    std::size_t size() const { return pairs_.size(); }
    bool empty() const { return pairs_.empty(); }
    void clear() { pairs_.clear(); }
    iterator begin() { return pairs_.begin(); }
    iterator end() { return pairs_.end(); }
    const_iterator begin() const { return pairs_.begin(); }
    const_iterator end() const { return pairs_.end(); }

    bool operator==(const StringMap& other) const = default;

private:
    std::vector<value_type> pairs_;
};

// The value of `name` compared without regard to ASCII letter case (HTTP header names), if any.
inline const std::string* FindIgnoreCase(const StringMap& map, std::string_view name) {
    return map.FindIgnoreCase(name);
}

}  // namespace vellacor
