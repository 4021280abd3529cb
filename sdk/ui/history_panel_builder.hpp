#pragma once
// Builds the history browser in code: the panel ("HistoryPanel", filling its parent), its search
// toolbar, the scrolling list and the row template. Objects carry the names of the fields they
// stand for (SearchInputField, OnlyLikesToggle, GeneratedByDropdown, StylePickerButtonText,
// SortDropdown, ScrollRect, HistoryItemsContainer; in each row Button, ThumbnailImage,
// DescriptionText, TimestampText, LikeToggle, OptionsToggle, RemoveButton, DownloadButton,
// ModelBadge, ApiBadge). The rows' download button is hidden outside the editor.

#include "engine/core/game_object.hpp"
#include "engine/core/object_template.hpp"
#include "sdk/ui/history_panel.hpp"

namespace vellacor {

class SkyboxPreviewPopup;

struct HistoryPanelPartners {
    engine::Ref<VellacorSkyboxGenerator> generator;
    engine::Ref<SkyboxPreviewPopup> previewPopup;
    engine::Ref<DialogBox> dialog;
};

class HistoryPanelBuilder {
public:
    // The panel under `parent`, built inactive (the main screen shows it with its history button).
    static engine::Ref<HistoryPanel> Build(engine::GameObject& parent, const HistoryPanelPartners& partners);
    // The template of one row.
    static engine::ObjectTemplate RowTemplate();
    // The height of a row in canvas units.
    static constexpr float RowHeight = 88;
};

}  // namespace vellacor
