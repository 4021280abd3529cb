#pragma once
// One page of the key owner's skyboxes, as "imagine/myRequests" answers it.

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/client/base_response.hpp"
#include "sdk/skybox/skybox_info.hpp"

namespace vellacor {

class SkyboxHistory : public BaseResponse, public IListResponse {
public:
    SkyboxHistory() = default;
    SkyboxHistory(std::vector<SkyboxInfoPtr> items, std::int32_t totalCount, bool hasMore)
        : _items(std::move(items)), _totalCount(totalCount), _hasMore(hasMore) {}

    // {"data": [...], "totalCount": n, "has_more": b}. Throws JsonReadError.
    static std::shared_ptr<SkyboxHistory> FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;

    std::int32_t TotalCount() const { return _totalCount; }
    bool HasMore() const { return _hasMore; }
    // The skyboxes of the page, in the order received.
    const std::vector<SkyboxInfoPtr>& Items() const { return _items; }
    const std::vector<SkyboxInfoPtr>& Skyboxes() const { return _items; }

    std::vector<BaseResponse*> ListItems() override;

private:
    std::vector<SkyboxInfoPtr> _items;
    std::int32_t _totalCount = 0;
    bool _hasMore = false;
};

}  // namespace vellacor
