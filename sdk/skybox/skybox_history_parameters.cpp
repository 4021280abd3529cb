/*
 * Turns the filters that were set into the query pairs of a history request. What counts as set
 * depends on the member: presence for most optionals, text that is not blank, true for favourites
 * and a value above 0 for the style.
 */
#include "sdk/skybox/skybox_history_parameters.hpp"

#include <algorithm>
#include <cctype>

#include "sdk/client/string_extensions.hpp"
#include "engine/core/string_utils.hpp"

namespace vellacor {

namespace {

std::string Upper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

StringMap SkyboxHistoryParameters::ToQueryParameters() const {
    StringMap query;
    if (_statusFilter) query["status"] = engine::Lower(EnumName(*_statusFilter));
    if (_limit) query["limit"] = std::to_string(*_limit);
    // Presence is tested, not the value, so an offset of 0 is still sent as "0".
    if (_offset) query["offset"] = std::to_string(*_offset);
    if (_order) query["order"] = Upper(EnumName(*_order));
    if (_imagineId) query["imagine_id"] = std::to_string(*_imagineId);
    if (!IsBlank(_queryFilter)) query["query"] = _queryFilter;
    if (!IsBlank(_generatorFilter)) query["generator"] = _generatorFilter;
    if (_favoritesOnly.value_or(false)) query["my_likes"] = "true";
    if (_generatedBy) query["api_key_id"] = std::to_string(*_generatedBy);
    if (_skyboxStyleId && *_skyboxStyleId > 0) query["skybox_style_id"] = std::to_string(*_skyboxStyleId);
    return query;
}

}  // namespace vellacor
