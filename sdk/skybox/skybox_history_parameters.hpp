#pragma once
// The query of a history page. Every member starts absent, and an absent member sends nothing.
// The texts of "query" and "generator" are kept raw: the address builder escapes them once.

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/client/string_map.hpp"
#include "sdk/skybox/sort_order.hpp"
#include "sdk/skybox/status.hpp"

namespace vellacor {

class SkyboxHistoryParameters {
public:
    std::optional<Status> StatusFilter() const { return _statusFilter; }
    std::optional<std::int32_t> Limit() const { return _limit; }
    void SetLimit(std::optional<std::int32_t> limit) { _limit = limit; }
    // Counts pages of Limit (our service's reading of "offset").
    std::optional<std::int32_t> Offset() const { return _offset; }
    void SetOffset(std::optional<std::int32_t> offset) { _offset = offset; }
    std::optional<SortOrder> Order() const { return _order; }
    void SetOrder(std::optional<SortOrder> order) { _order = order; }
    std::optional<std::int32_t> ImagineId() const { return _imagineId; }
    const std::string& QueryFilter() const { return _queryFilter; }
    void SetQueryFilter(std::string query) { _queryFilter = std::move(query); }
    const std::string& GeneratorFilter() const { return _generatorFilter; }
    std::optional<bool> FavoritesOnly() const { return _favoritesOnly; }
    void SetFavoritesOnly(std::optional<bool> favoritesOnly) { _favoritesOnly = favoritesOnly; }
    std::optional<std::int32_t> GeneratedBy() const { return _generatedBy; }
    void SetGeneratedBy(std::optional<std::int32_t> apiKeyId) { _generatedBy = apiKeyId; }
    std::optional<std::int32_t> SkyboxStyleId() const { return _skyboxStyleId; }
    void SetSkyboxStyleId(std::optional<std::int32_t> styleId) { _skyboxStyleId = styleId; }

    // The query pairs in their wire order: status, limit, offset, order, imagine_id, query,
    // generator, my_likes (only "true"), api_key_id, skybox_style_id (only above 0).
    StringMap ToQueryParameters() const;

private:
    std::optional<Status> _statusFilter;
    std::optional<std::int32_t> _limit;
    std::optional<std::int32_t> _offset;
    std::optional<SortOrder> _order;
    std::optional<std::int32_t> _imagineId;
    std::string _queryFilter;
    std::string _generatorFilter;
    std::optional<bool> _favoritesOnly;
    std::optional<std::int32_t> _generatedBy;
    std::optional<std::int32_t> _skyboxStyleId;
};

}  // namespace vellacor
