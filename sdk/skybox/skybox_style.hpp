#pragma once
// One entry of the style catalogue: a single style, or a family (FamilyStyles present) grouping
// related styles. Read from the service's JSON and immutable afterwards. Styles are equal, and
// hash alike, when their Id is; the entry built by the default constructor is "All Styles"
// (Id 0), which stands for "no style filter".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/skybox/skybox_model.hpp"

namespace vellacor {

class SkyboxStyle;
// Styles are shared between the catalogue, the picker and the generator.
using SkyboxStylePtr = std::shared_ptr<const SkyboxStyle>;

class SkyboxStyle {
public:
    // "All Styles": Id 0, every optional member absent, no badges.
    SkyboxStyle();
    SkyboxStyle(std::string name, std::int32_t id, std::string type, std::string description,
                std::optional<std::int32_t> maxChar, std::optional<std::int32_t> negativeTextMaxChar,
                std::string image, std::string imageJpg, std::int32_t sortOrder, bool premium,
                bool isNew, bool experimental, std::string status, SkyboxModel model,
                std::optional<std::int32_t> modelVersion,
                std::optional<std::vector<SkyboxStylePtr>> familyStyles);

    // Reads one catalogue object (members of "items" recursively). Throws JsonReadError.
    static SkyboxStyle FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;

    const std::string& Name() const { return _name; }
    std::int32_t Id() const { return _id; }
    const std::string& Type() const { return _type; }
    const std::string& Description() const { return _description; }
    // Longest prompt accepted, in UTF-16 code units; absent when the style sets none.
    std::optional<std::int32_t> MaxChar() const { return _maxChar; }
    std::optional<std::int32_t> NegativeTextMaxChar() const { return _negativeTextMaxChar; }
    const std::string& Image() const { return _image; }
    const std::string& ImageJpg() const { return _imageJpg; }
    std::int32_t SortOrder() const { return _sortOrder; }
    bool Premium() const { return _premium; }
    bool New() const { return _new; }
    bool Experimental() const { return _experimental; }
    // "disabled" marks a style that is not offered.
    const std::string& Status() const { return _status; }
    // Always a value; 0 (neither model) when the service sent none.
    std::optional<SkyboxModel> Model() const { return _model; }
    std::optional<std::int32_t> ModelVersion() const { return _modelVersion; }
    // Present for a family: its members in the order received.
    const std::optional<std::vector<SkyboxStylePtr>>& FamilyStyles() const { return _familyStyles; }
    bool IsFamily() const { return _familyStyles.has_value(); }

    // The members under their JSON names, defaults left out (compact).
    std::string ToString() const;

    bool operator==(const SkyboxStyle& other) const { return _id == other._id; }
    // A style stands for its Id where a number is wanted (form fields, filters).
    operator std::int32_t() const { return _id; }

private:
    std::string _name;
    std::int32_t _id = 0;
    std::string _type;
    std::string _description;
    std::optional<std::int32_t> _maxChar;
    std::optional<std::int32_t> _negativeTextMaxChar;
    std::string _image;
    std::string _imageJpg;
    std::int32_t _sortOrder = 0;
    bool _premium = false;
    bool _new = false;
    bool _experimental = false;
    std::string _status;
    SkyboxModel _model{};
    std::optional<std::int32_t> _modelVersion;
    std::optional<std::vector<SkyboxStylePtr>> _familyStyles;
};

// Style references compare by Id: two absent ones are equal, an absent and a present one are not.
bool SameStyle(const SkyboxStylePtr& a, const SkyboxStylePtr& b);
// The Id of a style reference; 0 for an absent one.
std::int32_t StyleId(const SkyboxStylePtr& style);

// Which style FindStyle looks for: the one with `id`, or any when none is given.
struct StyleQuery {
    std::optional<std::int32_t> id = {};
    bool enabledOnly = false;  // skip styles whose Status is "disabled"
};
// The first single style of a menu in its order, families searched through (a family itself is
// never the answer); null when none matches.
SkyboxStylePtr FindStyle(const std::vector<SkyboxStylePtr>& menu, const StyleQuery& query);

}  // namespace vellacor

template <>
struct std::hash<vellacor::SkyboxStyle> {
    std::size_t operator()(const vellacor::SkyboxStyle& style) const noexcept {
        return std::hash<std::int32_t>()(style.Id());
    }
};
