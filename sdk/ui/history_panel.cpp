/*
 * Runs the history list as a loop of page requests: opening, a filter change, a finished delete
 * and reaching the list's end all go through FetchHistoryAsync, which turns records into hidden
 * rows. _isFetchingHistory guards that method, while _lastQueryParams and _itemsProcessed carry
 * the query and the position from one page to the next. A second way to the next page runs through
 * Update, for lists too short to scroll. Row callbacks lead back here and on to the popup, the
 * dialog or the generator.
 */
#include "sdk/ui/history_panel.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "sdk/ui/skybox_preview_popup.hpp"

namespace vellacor {

void HistoryPanel::OnEnable() {
    if (_scrollRect) {
        scrollHandle_ = _scrollRect->OnValueChanged().Subscribe([this](glm::vec2 p) { OnScrollRectValueChanged(p); });
    }
    if (_searchToolbar) {
        toolbarHandle_ = _searchToolbar->OnSearchQueryChanged.Subscribe(
            [this](const ParametersPtr& parameters) { OnSearchQueryChanged(parameters); });
    }
    if (_generator) {
        stateHandle_ = _generator->OnStateChanged.Subscribe([this](State state) { OnGeneratorStateChanged(state); });
        // Subscribing reports later changes only, so the current state is passed on by hand;
        // otherwise a generator already Ready would leave the style filter empty.
        OnGeneratorStateChanged(_generator->CurrentState());
    }
    engine::Forget(FetchHistoryAsync(nullptr, true), "HistoryPanel.FetchHistoryAsync");
}

void HistoryPanel::OnDisable() {
    if (_scrollRect) _scrollRect->OnValueChanged().Unsubscribe(scrollHandle_);
    if (_searchToolbar) _searchToolbar->OnSearchQueryChanged.Unsubscribe(toolbarHandle_);
    if (_generator) _generator->OnStateChanged.Unsubscribe(stateHandle_);
    ClearHistory();
}

void HistoryPanel::ClearHistory() {
    _lastQueryParams = nullptr;
    // The whole row object is destroyed, not just its behaviour; a reference that has become empty
    // is passed over.
    for (auto& [id, row] : _historyItems) {
        if (row) engine::Object::Destroy(engine::RefTo(row->GameObject()));
    }
    _historyItems.clear();
    _itemsProcessed = 0;
}

void HistoryPanel::OnGeneratorStateChanged(State state) {
    if (state == State::Ready && _generator && _setFilterStyles) _setFilterStyles(_generator->AllModelStyleFamilies());
}

// The flag is set before the first suspension, so a call made while the request is awaited leaves
// at the first line. Clearing comes before the parameters are chosen and resets _lastQueryParams,
// so a call with null and clearResults starts from default parameters.
engine::Task<void> HistoryPanel::FetchHistoryAsync(ParametersPtr searchParameters, bool clearResults) {
    if (_isFetchingHistory) co_return;
    auto self = engine::RefTo(*this);
    _isFetchingHistory = true;
    if (clearResults) ClearHistory();
    try {
        ParametersPtr parameters = searchParameters ? searchParameters : _lastQueryParams;
        if (!parameters) parameters = std::make_shared<SkyboxHistoryParameters>();
        parameters->SetLimit(_pageSize);
        _lastQueryParams = parameters;

        auto client = VellacorSkyboxGenerator::VellacorClient();
        auto page = co_await client->SkyboxEndpoint().GetSkyboxHistoryAsync(*parameters, DestroyCancellationToken());
        // The panel may have been destroyed during the await; nothing of it is touched then.
        if (!self) co_return;
        _lastHistoryResult = page;
        _endCheckPending = true;
        for (const auto& record : page->Skyboxes()) {
            // Counted before the filter below, because the page index depends on records received,
            // not on rows shown.
            ++_itemsProcessed;
            if (!record || _historyItems.contains(record->Id()) || record->Status() != Status::Complete) continue;
            auto rowObject = _historyItemPrefab.Instantiate(_historyItemsContainer ? &_historyItemsContainer->GameObject()
                                                                                  : &GameObject());
            // Hidden until SetItemData shows it; Update reads this state to tell whether the page
            // is still filling.
            rowObject->SetActive(false);
            auto row = rowObject->GetComponent<HistoryItemBehaviour>();
            if (!row) throw std::logic_error("the history row template has no HistoryItemBehaviour");
            _historyItems.emplace(record->Id(), row);
            row->SetExportCallback(_exportWorld);
            // Not awaited, so one slow thumbnail holds up neither the other rows nor the end of
            // this fetch.
            engine::Forget(row->SetItemData(
                               record, [this](SkyboxInfoPtr s) { OnHistoryItemClick(s); },
                               [this](SkyboxInfoPtr s) { OnHistoryItemDelete(s); },
                               [this](SkyboxInfoPtr s) { OnHistoryItemDownload(s); }),
                           "HistoryItemBehaviour.SetItemData");
        }
    } catch (...) {
        auto error = std::current_exception();
        // Cancellation is an expected end when the panel goes away, so it is not logged, nor is an
        // error that arrives after it.
        if (!engine::IsCancellation(error) && !DestroyCancellationToken().IsCancellationRequested())
            engine::Log::Exception(error, "HistoryPanel.FetchHistoryAsync");
    }
    // Also reached after a caught error, so a failed request does not block the next one.
    _isFetchingHistory = false;
}

void HistoryPanel::OnSearchQueryChanged(const ParametersPtr& parameters) {
    // FetchNextPage writes later page indexes into the object kept as _lastQueryParams, so a new
    // search must start again from page 0.
    parameters->SetOffset(0);
    engine::Forget(FetchHistoryAsync(parameters, true), "HistoryPanel.FetchHistoryAsync");
}

void HistoryPanel::OnScrollRectValueChanged(glm::vec2 position) {
    // The vertical position is 1 at the top and 0 at the bottom; values below 0, from pulling past
    // the end, count as the end too.
    if (!_lastHistoryResult || !_lastHistoryResult->HasMore() || _isFetchingHistory || position.y > 0.0f) return;
    FetchNextPage();
}

void HistoryPanel::Update() {
    // The list may end inside the viewport (a tall window, a page with few completed records):
    // then no scroll ever comes, so once a page's rows have all taken their places the end is
    // looked for once, and the next page asked for when it is in view.
    if (!_endCheckPending || _isFetchingHistory || !_scrollRect) return;
    for (const auto& [id, row] : _historyItems)
        if (row && !row->GameObject().ActiveSelf()) return;  // its thumbnail is still on its way
    // Cleared before the look, so it happens once per page. A page fetched from here sets it
    // again, which repeats the step until the list overflows the view or no more pages remain.
    _endCheckPending = false;
    if (!_lastHistoryResult || !_lastHistoryResult->HasMore()) return;
    // The position is only right once the new rows have been laid out, hence the rebuild before it
    // is read.
    if (auto content = _scrollRect->Content()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
    if (_scrollRect->VerticalNormalizedPosition() <= 0.0f) FetchNextPage();
}

void HistoryPanel::FetchNextPage() {
    ParametersPtr parameters = _lastQueryParams ? _lastQueryParams : std::make_shared<SkyboxHistoryParameters>();
    // The offset is a page index: after 9 records, 9 / 9 = 1 asks for the second page. Had only 4
    // of them been completed, counting rows would give 4 / 9 = 0 and fetch the first page again.
    parameters->SetOffset(_itemsProcessed / _pageSize);
    engine::Forget(FetchHistoryAsync(parameters, false), "HistoryPanel.FetchHistoryAsync");
}

void HistoryPanel::OnHistoryItemClick(const SkyboxInfoPtr& skybox) {
    if (_previewPopup) _previewPopup->ShowPreviewPopup(skybox);
}

void HistoryPanel::OnHistoryItemDelete(const SkyboxInfoPtr& skybox) {
    // Without a dialog there is no way to confirm, so nothing is deleted.
    if (!_dialogPopup) return;
    _dialogPopup->ShowDialog(
        std::string(DeleteHeadline), std::string(DeleteBody),
        [this, skybox] { engine::Forget(DeleteAsync(skybox), "HistoryPanel.OnHistoryItemDelete"); }, [] {});
}

engine::Task<void> HistoryPanel::DeleteAsync(SkyboxInfoPtr skybox) {
    auto self = engine::RefTo(*this);
    try {
        auto client = VellacorSkyboxGenerator::VellacorClient();
        bool deleted = co_await client->SkyboxEndpoint().DeleteSkyboxAsync(skybox->Id(), DestroyCancellationToken());
        // Reloading from the first page, rather than removing one row, keeps the rows and the
        // record count in step with the service.
        if (deleted && self) engine::Forget(FetchHistoryAsync(nullptr, true), "HistoryPanel.FetchHistoryAsync");
    } catch (...) {
        auto error = std::current_exception();
        if (!engine::IsCancellation(error) && !DestroyCancellationToken().IsCancellationRequested())
            engine::Log::Exception(error, "HistoryPanel.OnHistoryItemDelete");
    }
}

void HistoryPanel::OnHistoryItemDownload(const SkyboxInfoPtr& skybox) {
    // A later download replaces this task, but the earlier one runs on, as each is also handed to
    // Forget.
    _lastDownload = DownloadAsync(skybox);
    engine::Forget(_lastDownload, "HistoryPanel.OnHistoryItemDownload");
}

engine::Task<void> HistoryPanel::DownloadAsync(SkyboxInfoPtr skybox) {
    if (!_generator) co_return;
    auto generator = _generator;
    try {
        co_await generator->DownloadResultAsync(skybox, false, DestroyCancellationToken());
    } catch (...) {
        auto error = std::current_exception();
        if (!engine::IsCancellation(error) && !DestroyCancellationToken().IsCancellationRequested())
            engine::Log::Exception(error, "HistoryPanel.OnHistoryItemDownload");
    }
}

}  // namespace vellacor
