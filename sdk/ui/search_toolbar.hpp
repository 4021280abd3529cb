#pragma once
// The filters above the history list: search text, favourites only, origin ("All" or "Web UI"),
// style and sort order. The toolbar owns one parameter object for its whole life, changes one
// field of it per control change and raises OnSearchQueryChanged with that same object.
//
// Its style picker is wired from outside: the picker's pick reaches OnStylePicked (none means the
// "All Styles" row, which removes the style filter).

#include <memory>

#include "engine/async/event.hpp"
#include "engine/core/component.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/toggle.hpp"
#include "sdk/skybox/skybox_history_parameters.hpp"
#include "sdk/skybox/skybox_style.hpp"

namespace vellacor {

class SearchToolbar : public engine::Component {
public:
    static constexpr std::string_view AllStylesText = "All Styles";

    SearchToolbar() : _searchQueryParameters(std::make_shared<SkyboxHistoryParameters>()) {}

    // Raised after every filter change, with the toolbar's own parameter object.
    engine::Event<std::shared_ptr<SkyboxHistoryParameters>> OnSearchQueryChanged;
    const std::shared_ptr<SkyboxHistoryParameters>& SearchQueryParameters() const { return _searchQueryParameters; }

    void OnSearchInputValueChanged(const std::string& text);
    void OnOnlyLikesToggleValueChanged(bool value);
    void OnGeneratedByDropdownValueChanged(int option);
    void OnStylePicked(const SkyboxStylePtr& style);
    void OnSortDropdownValueChanged(int option);

    // --- settings, wired by the layout ---
    engine::Ref<engine::InputField> _searchInputField;
    engine::Ref<engine::Toggle> _onlyLikesToggle;
    engine::Ref<engine::Dropdown> _generatedByDropdown;
    engine::Ref<engine::Label> _stylePickerButtonText;
    engine::Ref<engine::Dropdown> _sortDropdown;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Raise() { OnSearchQueryChanged(_searchQueryParameters); }

    std::shared_ptr<SkyboxHistoryParameters> _searchQueryParameters;
    engine::EventHandle searchHandle_ = 0, likesHandle_ = 0, generatedByHandle_ = 0, sortHandle_ = 0;
};

}  // namespace vellacor
