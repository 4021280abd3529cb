/*
 * Reads and writes one page of history, and hands out its records as base-class pointers for code
 * that knows only BaseResponse.
 */
#include "sdk/skybox/skybox_history.hpp"

#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

std::shared_ptr<SkyboxHistory> SkyboxHistory::FromJson(const nlohmann::json& json) {
    JsonReader reader(json, "SkyboxHistory");
    std::vector<SkyboxInfoPtr> items;
    for (const auto& item : ArrayOrEmpty(reader, "data")) items.push_back(SkyboxInfo::FromJson(item));
    return std::make_shared<SkyboxHistory>(std::move(items), reader.Int("totalCount"),
                                           reader.Bool("has_more"));
}

nlohmann::ordered_json SkyboxHistory::ToJson() const {
    JsonWriter writer;
    writer.Put("totalCount", _totalCount);
    writer.Put("has_more", _hasMore);
    auto data = nlohmann::ordered_json::array();
    for (const auto& item : _items) data.push_back(item->ToJson());
    writer.PutJson("data", std::move(data));
    return writer.Take();
}

// The pointers are borrowed: the page keeps ownership, so they must not be deleted or kept beyond
// the life of the records. Their order is that of Items(), and an empty page gives an empty list.
std::vector<BaseResponse*> SkyboxHistory::ListItems() {
    std::vector<BaseResponse*> items;
    items.reserve(_items.size());
    for (const auto& item : _items) items.push_back(item.get());
    return items;
}

}  // namespace vellacor
