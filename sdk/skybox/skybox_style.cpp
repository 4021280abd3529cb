/*
 * Converts catalogue styles to and from JSON and searches nested menus of them. FromJson calls
 * itself for the members under "items" and ToJson walks them the same way, so both must agree on
 * the key names. An entry counts as a family as soon as its member list is present, even an empty
 * one; FindStyle relies on that to descend into families and return single styles.
 */
#include "sdk/skybox/skybox_style.hpp"

#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

SkyboxStyle::SkyboxStyle() : _name("All Styles") {}

SkyboxStyle::SkyboxStyle(std::string name, std::int32_t id, std::string type,
                         std::string description, std::optional<std::int32_t> maxChar,
                         std::optional<std::int32_t> negativeTextMaxChar, std::string image,
                         std::string imageJpg, std::int32_t sortOrder, bool premium, bool isNew,
                         bool experimental, std::string status, SkyboxModel model,
                         std::optional<std::int32_t> modelVersion,
                         std::optional<std::vector<SkyboxStylePtr>> familyStyles)
    : _name(std::move(name)),
      _id(id),
      _type(std::move(type)),
      _description(std::move(description)),
      _maxChar(maxChar),
      _negativeTextMaxChar(negativeTextMaxChar),
      _image(std::move(image)),
      _imageJpg(std::move(imageJpg)),
      _sortOrder(sortOrder),
      _premium(premium),
      _new(isNew),
      _experimental(experimental),
      _status(std::move(status)),
      _model(model),
      _modelVersion(modelVersion),
      _familyStyles(std::move(familyStyles)) {}

SkyboxStyle SkyboxStyle::FromJson(const nlohmann::json& json) {
    JsonReader reader(json, "SkyboxStyle");
    std::optional<std::vector<SkyboxStylePtr>> family;
    if (reader.Has("items")) {
        // The list is created before its members are read, so a family without members stays
        // distinct from a single style, whose list is absent.
        family.emplace();
        for (const auto& item : ArrayOrEmpty(reader, "items")) {
            family->push_back(std::make_shared<const SkyboxStyle>(FromJson(item)));
        }
    }
    // Values are matched by position and several neighbours share a type, so swapping two booleans
    // or two strings would still compile. The keys mix hyphens and underscores ("max-char",
    // "sort_order") and must stay as ToJson writes them.
    return SkyboxStyle(reader.Text("name"), reader.Int("id"), reader.Text("type"),
                       reader.Text("description"), reader.OptionalInt("max-char"),
                       reader.OptionalInt("negative-text-max-char"), reader.Address("image"),
                       reader.Address("image_jpg"), reader.Int("sort_order"), reader.Bool("premium"),
                       reader.Bool("new"), reader.Bool("experimental"), reader.Text("status"),
                       reader.Enum<SkyboxModel>("model"), reader.OptionalInt("model_version"),
                       std::move(family));
}

nlohmann::ordered_json SkyboxStyle::ToJson() const {
    JsonWriter writer;
    writer.Put("name", _name);
    writer.Put("id", _id);
    writer.Put("type", _type);
    writer.Put("description", _description);
    writer.Put("max-char", _maxChar);
    writer.Put("negative-text-max-char", _negativeTextMaxChar);
    writer.Put("image", _image);
    writer.Put("image_jpg", _imageJpg);
    writer.Put("sort_order", _sortOrder);
    writer.Put("premium", _premium);
    writer.Put("new", _new);
    writer.Put("experimental", _experimental);
    writer.Put("status", _status);
    writer.PutEnum("model", _model);
    writer.Put("model_version", _modelVersion);
    if (_familyStyles) {
        auto items = nlohmann::ordered_json::array();
        for (const auto& style : *_familyStyles) items.push_back(style->ToJson());
        writer.PutJson("items", std::move(items));
    }
    return writer.Take();
}

std::string SkyboxStyle::ToString() const {
    return JsonWriter::Dump(ToJson(), -1);
}

bool SameStyle(const SkyboxStylePtr& a, const SkyboxStylePtr& b) {
    // An absent style equals only another absent one. It differs from "All Styles", although
    // StyleId gives 0 for both.
    if (!a || !b) return !a && !b;
    return a->Id() == b->Id();
}

std::int32_t StyleId(const SkyboxStylePtr& style) {
    return style ? style->Id() : 0;
}

SkyboxStylePtr FindStyle(const std::vector<SkyboxStylePtr>& menu, const StyleQuery& query) {
    for (const auto& entry : menu) {
        if (!entry) continue;
        // A family's own Id and Status are not looked at. With a menu of family 10 holding 11
        // (disabled) and 12, asking for Id 10 gives null, and asking for any enabled style gives
        // 12.
        if (entry->IsFamily()) {
            if (auto found = FindStyle(*entry->FamilyStyles(), query)) return found;
            continue;
        }
        // Tested before the Id, so with enabledOnly a disabled style is passed over even when it
        // is the one asked for.
        if (query.enabledOnly && entry->Status() == "disabled") continue;
        if (!query.id || entry->Id() == *query.id) return entry;
    }
    return nullptr;
}

}  // namespace vellacor
