/*
 * Turns each filter control into a change of one field in a single query object, then announces
 * that object. Subscriptions last from OnEnable to OnDisable, and every change handler ends in
 * Raise, whose listeners receive the same pointer each time. A listener that wants to compare with
 * the previous query therefore has to keep its own copy of the values.
 */
#include "sdk/ui/search_toolbar.hpp"

namespace vellacor {

// The order of the options is a contract with the handlers, which see only an index: 1 in the
// first list selects "Web UI", 0 in the second selects descending order.
void SearchToolbar::Start() {
    if (_generatedByDropdown) {
        _generatedByDropdown->ClearOptions();
        _generatedByDropdown->AddOptions({"All", "Web UI"});
    }
    if (_sortDropdown) {
        _sortDropdown->ClearOptions();
        _sortDropdown->AddOptions({"Newest First", "Oldest First"});
    }
}

void SearchToolbar::OnEnable() {
    if (_searchInputField) {
        searchHandle_ = _searchInputField->OnValueChanged().Subscribe(
            [this](const std::string& text) { OnSearchInputValueChanged(text); });
    }
    if (_onlyLikesToggle) {
        likesHandle_ = _onlyLikesToggle->OnValueChanged().Subscribe([this](bool on) { OnOnlyLikesToggleValueChanged(on); });
    }
    if (_generatedByDropdown) {
        generatedByHandle_ = _generatedByDropdown->OnValueChanged().Subscribe(
            [this](int option) { OnGeneratedByDropdownValueChanged(option); });
    }
    if (_sortDropdown) {
        sortHandle_ = _sortDropdown->OnValueChanged().Subscribe([this](int option) { OnSortDropdownValueChanged(option); });
    }
}

void SearchToolbar::OnDisable() {
    if (_searchInputField) _searchInputField->OnValueChanged().Unsubscribe(searchHandle_);
    if (_onlyLikesToggle) _onlyLikesToggle->OnValueChanged().Unsubscribe(likesHandle_);
    if (_generatedByDropdown) _generatedByDropdown->OnValueChanged().Unsubscribe(generatedByHandle_);
    if (_sortDropdown) _sortDropdown->OnValueChanged().Unsubscribe(sortHandle_);
}

void SearchToolbar::OnSearchInputValueChanged(const std::string& text) {
    _searchQueryParameters->SetQueryFilter(text);
    Raise();
}

void SearchToolbar::OnOnlyLikesToggleValueChanged(bool value) {
    _searchQueryParameters->SetFavoritesOnly(value);
    Raise();
}

// Key id 0 is a real filter value and differs from nullopt, which lifts the filter; any index
// other than 1 lifts it.
void SearchToolbar::OnGeneratedByDropdownValueChanged(int option) {
    // "Web UI" is what a user made without an API key: key id 0.
    _searchQueryParameters->SetGeneratedBy(option == 1 ? std::optional<std::int32_t>(0) : std::nullopt);
    Raise();
}

void SearchToolbar::OnStylePicked(const SkyboxStylePtr& style) {
    if (style) {
        if (_stylePickerButtonText) _stylePickerButtonText->SetText(style->Name());
        _searchQueryParameters->SetSkyboxStyleId(style->Id());
    } else {
        if (_stylePickerButtonText) _stylePickerButtonText->SetText(std::string(AllStylesText));
        _searchQueryParameters->SetSkyboxStyleId(std::nullopt);
    }
    Raise();
}

void SearchToolbar::OnSortDropdownValueChanged(int option) {
    // Index 0, "Newest First", maps to descending; any other index gives ascending.
    _searchQueryParameters->SetOrder(option == 0 ? SortOrder::Desc : SortOrder::Asc);
    Raise();
}

}  // namespace vellacor
