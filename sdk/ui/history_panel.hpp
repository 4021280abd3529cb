#pragma once
// The history browser: the user's earlier skyboxes, nine records a request, the next page asked
// for when the list is scrolled to its end. Only completed records get a row (one per Id); the
// others still count towards the index of the next page. One request runs at a time: a filter
// change, scroll or reload arriving meanwhile is dropped, not queued. Opening shows the first
// page with default parameters; closing clears the list. A row's click opens the details popup,
// its delete asks for confirmation first, its download fetches the results without showing them.
//
// Partners are settings wired by the screen builder: the generator (state, styles, downloads),
// the details popup, the dialog box, the toolbar, the row template, the container and scroll view.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object_template.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/skybox/skybox_history.hpp"
#include "sdk/skybox/skybox_history_parameters.hpp"
#include "sdk/ui/dialog_box.hpp"
#include "sdk/ui/history_item_behaviour.hpp"
#include "sdk/ui/search_toolbar.hpp"

namespace vellacor {

class SkyboxPreviewPopup;

class HistoryPanel : public engine::Component {
public:
    using ParametersPtr = std::shared_ptr<SkyboxHistoryParameters>;
    using State = VellacorSkyboxGenerator::State;

    static constexpr std::string_view DeleteHeadline = "Are you absolutely sure?";
    static constexpr std::string_view DeleteBody =
        "Are you sure you want to remove your skybox? This is not reversible.";

    // Asks for one page and adds rows for its new completed records. Returns at once while
    // another fetch runs. Without parameters: the last ones, else a fresh default object.
    engine::Task<void> FetchHistoryAsync(ParametersPtr searchParameters, bool clearResults);
    void ClearHistory();

    void OnScrollRectValueChanged(glm::vec2 position);
    void OnSearchQueryChanged(const ParametersPtr& parameters);
    void OnGeneratorStateChanged(State state);
    void OnHistoryItemClick(const SkyboxInfoPtr& skybox);
    void OnHistoryItemDelete(const SkyboxInfoPtr& skybox);
    void OnHistoryItemDownload(const SkyboxInfoPtr& skybox);

    // --- read-only state ---
    int PageSize() const { return _pageSize; }
    int ItemsProcessed() const { return _itemsProcessed; }
    bool IsFetchingHistory() const { return _isFetchingHistory; }
    const std::shared_ptr<SkyboxHistory>& LastHistoryResult() const { return _lastHistoryResult; }
    const ParametersPtr& LastQueryParams() const { return _lastQueryParams; }
    const std::map<std::int32_t, engine::Ref<HistoryItemBehaviour>>& HistoryItems() const { return _historyItems; }
    // The last download a row asked for (complete when none ran).
    const engine::Task<void>& LastDownload() const { return _lastDownload; }

    // --- settings, wired by the screen builder ---
    engine::Ref<VellacorSkyboxGenerator> _generator;
    engine::Ref<SkyboxPreviewPopup> _previewPopup;
    engine::Ref<DialogBox> _dialogPopup;
    // Builds one row; its root carries the HistoryItemBehaviour.
    engine::ObjectTemplate _historyItemPrefab;
    engine::Ref<SearchToolbar> _searchToolbar;
    // Gives the browser's own style picker the styles to filter by (both models' families).
    std::function<void(const std::vector<SkyboxStylePtr>&)> _setFilterStyles;
    // The rows' "Export world (.glb)" entry (WorldExportPanel); none hides the entry.
    std::function<void(SkyboxInfoPtr)> _exportWorld;
    engine::Ref<engine::RectTransform> _historyItemsContainer;
    engine::Ref<engine::ScrollRect> _scrollRect;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // The page after the rows shown so far, added to them.
    void FetchNextPage();
    engine::Task<void> DeleteAsync(SkyboxInfoPtr skybox);
    engine::Task<void> DownloadAsync(SkyboxInfoPtr skybox);

    const int _pageSize = 9;
    int _itemsProcessed = 0;
    bool _isFetchingHistory = false;
    bool _endCheckPending = false;  // a page arrived: is the list's end in view once it is laid out?
    std::shared_ptr<SkyboxHistory> _lastHistoryResult;
    ParametersPtr _lastQueryParams;
    std::map<std::int32_t, engine::Ref<HistoryItemBehaviour>> _historyItems;
    engine::Task<void> _lastDownload = engine::Task<void>::CompletedTask();
    engine::EventHandle scrollHandle_ = 0, toolbarHandle_ = 0, stateHandle_ = 0;
};

}  // namespace vellacor
