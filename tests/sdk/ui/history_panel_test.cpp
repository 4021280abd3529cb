/*
 * Drives the history browser panel against a test service, checking its rows, its requests and its
 * toolbar after each user action. The tests create records through the service, wait for the
 * generator to be ready, open the panel, then click, type or scroll and let frames run until the
 * fetch has ended. What the panel shows is compared with what the service itself lists or returns,
 * not only with fixed numbers. Expected counts rest on three records seeded for the key and on
 * pages of nine, so a change to either shifts the numbers in several tests.
 */
#include <algorithm>
#include <set>

#include "engine/core/log.hpp"
#include "engine/io/file_system.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/input_field.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/ui/history_panel_builder.hpp"
#include "sdk/ui/preview_popup_builder.hpp"
#include "tests/sdk/ui/panel_fixture.hpp"

using engine::UiTestHarness;
using vellacor::HistoryItemBehaviour;
using vellacor::HistoryPanel;

namespace {

class HistoryPanelTest : public paneltest::PanelTest {
protected:
    // Tests pass AdvanceTime(4000), four times this value, to bring their records to an end state.
    // A record created after that call is still pending when it is read, which the first test
    // relies on.
    double StageSeconds() const override { return 1000; }

    void BuildPanels() override {
        // The popup is built first because the history panel takes it as a dependency.
        popup = vellacor::PreviewPopupBuilder::Build(canvas->GameObject(), {generator, [] {}});
        panel = vellacor::HistoryPanelBuilder::Build(canvas->GameObject(), {generator, popup, dialog});
        // The browser lies under the popup and the dialog, as on the main screen.
        panel->GameObject().Transform().SetSiblingIndex(0);
    }

    // Opens the browser and waits until the first page has arrived and every row is shown.
    void Open() {
        panel->GameObject().SetActive(true);
        WaitForRows();
    }
    // The assertion inside ends only this helper when the wait fails; the calling test carries on,
    // so a caller that would dereference a row or a result checks it again.
    void WaitForRows() {
        // An empty list meets this condition as soon as no fetch is running, so it cannot tell "no
        // matches" from "nothing loaded yet".
        ASSERT_TRUE(RunUntil([&] { return !panel->IsFetchingHistory() && AllRowsShown(); }));
    }
    bool AllRowsShown() const {
        for (const auto& [id, row] : panel->HistoryItems())
            if (!row || !row->GameObject().ActiveSelf()) return false;
        return true;
    }
    std::set<std::int64_t> RowIds() const {
        std::set<std::int64_t> ids;
        for (const auto& [id, row] : panel->HistoryItems()) ids.insert(id);
        return ids;
    }
    // The panel keys its rows by 32-bit id, hence the narrowing. Null means the list has no such
    // row, which tests use to assert absence.
    engine::Ref<HistoryItemBehaviour> Row(std::int64_t id) const {
        auto found = panel->HistoryItems().find(std::int32_t(id));
        return found == panel->HistoryItems().end() ? nullptr : found->second;
    }
    static std::set<std::int64_t> Ids(const std::vector<nlohmann::json>& records) {
        std::set<std::int64_t> ids;
        for (const auto& r : records) ids.insert(r["id"].get<std::int64_t>());
        return ids;
    }
    // The ids of this key's complete records, as the service lists them with no filter.
    std::set<std::int64_t> CompleteIds() {
        // The limit of 100 gets every record these tests create in a single reply, so no paging is
        // needed here.
        auto result = Client().Get("/api/v1/imagine/myRequests?limit=100", Auth());
        std::set<std::int64_t> ids;
        if (!result || result->status != 200) {
            // ASSERT macros need a void function, so a refusal is recorded as a failure and an
            // empty set is returned.
            ADD_FAILURE() << "history refused: " << (result ? result->body : "no reply");
            return ids;
        }
        auto page = nlohmann::json::parse(result->body);
        for (const auto& r : page["data"])
            if (r["status"] == "complete") ids.insert(r["id"].get<std::int64_t>());
        return ids;
    }
    void ChooseOption(const std::string& dropdown, const std::string& option) {
        harness->Click(dropdown);
        // The list is looked up after the click that opens the dropdown.
        auto& list = UiTestHarness::Get("Dropdown List");
        for (const auto& item : list.Children()) {
            // Items are matched by the end of their name. Including the ": " makes the whole
            // option text match, so "All" would not pick an option that merely ends in those
            // letters.
            if (item->Name().ends_with(": " + option)) {
                harness->Click(*item);
                return;
            }
        }
        FAIL() << "no option " << option;
    }
    // Negative y moves towards the end of the list; the amount is meant to overshoot any list
    // built here.
    void ScrollToBottom() { harness->Scroll(UiTestHarness::CenterOf(panel->_scrollRect->GameObject()), {0, -1000}); }

    engine::Ref<vellacor::SkyboxPreviewPopup> popup;
    engine::Ref<HistoryPanel> panel;
};

TEST_F(HistoryPanelTest, OpeningListsOnlyTheCompletedRecordsOfTheFirstPage) {
    auto complete = CreateFinished(2);
    auto failed = Create("[[error]] broken");
    auto aborted = Create("[[abort]] stopped");
    // The clock moves before the next record is created, so the first two can end while that one
    // stays pending.
    service->AdvanceTime(4000);
    failed = Finish(failed["id"]);
    ASSERT_EQ(Finish(aborted["id"])["status"], "abort");
    auto pending = Create("still waiting");
    ASSERT_EQ(failed["status"], "error");
    ASSERT_EQ(Read(pending["id"])["status"], "pending");
    WaitReady();

    Open();
    // Three records the service seeds for every key, the two made here; 8 received in all.
    EXPECT_EQ(RowIds(), CompleteIds());
    EXPECT_EQ(RowIds().size(), 5u);
    // Counts records received, not rows: 3 seeded + 2 complete + 1 failed + 1 aborted + 1 pending
    // = 8, of which 5 become rows. Eight fit in one page of nine, so there is no more to load.
    EXPECT_EQ(panel->ItemsProcessed(), 8);
    ASSERT_TRUE(panel->LastHistoryResult()) << "the history request failed";
    EXPECT_FALSE(panel->LastHistoryResult()->HasMore());
    auto row = Row(complete[1]["id"]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->_descriptionText->Text(), "<b>" + complete[1]["skybox_style_name"].get<std::string>() + "</b> | world 2");
    EXPECT_TRUE(row->_button->Interactable());
    ASSERT_TRUE(row->_thumbnailImage->Texture());
    EXPECT_GT(row->_thumbnailImage->Texture()->Width(), 0);
    // Made with the test's key: the API badge; the seeded web records have none.
    EXPECT_TRUE(row->_apiBadge->ActiveSelf());
    // Made with the service's default style, a Model 3 one.
    EXPECT_EQ(complete[1]["model"], "Model 3");
    EXPECT_TRUE(row->_modelBadge->ActiveSelf());
    EXPECT_FALSE(row->_downloadButton->GameObject().ActiveSelf());
}

TEST_F(HistoryPanelTest, ScrollingToTheEndAsksForTheNextPageUntilThereIsNoMore) {
    CreateFinished(18);  // 21 with the seeded three: pages of 9, 9 and 3
    WaitReady();
    Open();
    ASSERT_EQ(panel->HistoryItems().size(), 9u);
    ASSERT_TRUE(panel->LastHistoryResult()) << "the history request failed";
    ASSERT_TRUE(panel->LastHistoryResult()->HasMore());

    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ScrollToBottom();
        EXPECT_TRUE(panel->IsFetchingHistory());
        // The offset counts pages, not records: the second page is asked for with 1, not 9.
        EXPECT_EQ(panel->LastQueryParams()->Offset(), page);
        EXPECT_EQ(panel->LastQueryParams()->Limit(), 9);
        WaitForRows();
        // After page 1 this is min(21, 18) = 18, after page 2 min(21, 27) = 21, as the last page
        // holds only three.
        EXPECT_EQ(panel->ItemsProcessed(), std::min(21, 9 * (page + 1)));
    }
    EXPECT_EQ(panel->HistoryItems().size(), 21u);
    EXPECT_EQ(RowIds(), CompleteIds());
    ASSERT_TRUE(panel->LastHistoryResult()) << "the history request failed";
    EXPECT_FALSE(panel->LastHistoryResult()->HasMore());
    ScrollToBottom();
    // Moving up a little and back down reaches the end a second time. With no more pages that must
    // not start a request, so the offset stays at 2.
    harness->Scroll(UiTestHarness::CenterOf(panel->_scrollRect->GameObject()), {0, 3});
    ScrollToBottom();
    EXPECT_FALSE(panel->IsFetchingHistory());
    EXPECT_EQ(panel->LastQueryParams()->Offset(), 2);
}

TEST_F(HistoryPanelTest, AListThatEndsInsideTheViewportLoadsTheNextPageWithoutAScroll) {
    // The newest page holds only failed records: no row to scroll, the rest must still come.
    CreateFinished(4);
    std::vector<nlohmann::json> failed;
    for (int k = 0; k < 9; ++k) failed.push_back(Create("[[error]] broken " + std::to_string(k)));
    service->AdvanceTime(4000);
    for (const auto& record : failed) ASSERT_EQ(Finish(record["id"])["status"], "error");
    WaitReady();
    panel->GameObject().SetActive(true);
    // Open() would not do here: its wait also holds for an empty list between two fetches, which a
    // first page without rows can produce. Comparing with the service's ids waits for the second
    // page too.
    ASSERT_TRUE(RunUntil([&] { return RowIds() == CompleteIds() && !panel->IsFetchingHistory() && AllRowsShown(); }));
    EXPECT_EQ(RowIds().size(), 7u);  // the four made here and the three seeded
    EXPECT_FALSE(panel->LastHistoryResult()->HasMore());
    // 9 failed, 4 finished and 3 seeded make 16 records: nine on the first page and seven on the
    // second, so one further request is enough.
    EXPECT_EQ(panel->LastQueryParams()->Offset(), 1);
}

TEST_F(HistoryPanelTest, KeystrokesWhileASearchRunsAreDropped) {
    Create("qqa one"), Create("qqb two");
    service->AdvanceTime(4000);
    WaitReady();
    Open();
    harness->Click("SearchInputField");
    harness->Type("q");
    ASSERT_TRUE(panel->IsFetchingHistory());
    // The next keystroke lands before the reply can (no frame in between): "qx" matches nothing,
    // but its request is never sent.
    panel->_searchToolbar->_searchInputField->SetText("qx");
    WaitForRows();
    EXPECT_EQ(panel->_searchToolbar->SearchQueryParameters()->QueryFilter(), "qx");
    // Both prompts contain "q" and neither contains "qx", so two rows prove the list still answers
    // the first request although the toolbar already holds the newer text.
    EXPECT_EQ(panel->HistoryItems().size(), 2u);

    // The dropped "x" must count now. A search for "qa" alone would match "qqa one", so the empty
    // list shows that the whole current text was sent.
    harness->Type("a");  // the next change after the request ended applies the current text
    EXPECT_TRUE(panel->IsFetchingHistory());
    WaitForRows();
    EXPECT_TRUE(panel->HistoryItems().empty());
}

TEST_F(HistoryPanelTest, OriginAndStyleFiltersNarrowTheListAndAllRemovesThem) {
    auto mine = CreateFinished(2);
    WaitReady();
    Open();
    auto all = RowIds();
    auto toolbar = panel->_searchToolbar;
    ASSERT_EQ(toolbar->_generatedByDropdown->Options(), (std::vector<std::string>{"All", "Web UI"}));
    ASSERT_EQ(toolbar->_sortDropdown->Options(), (std::vector<std::string>{"Newest First", "Oldest First"}));

    ChooseOption("GeneratedByDropdown", "Web UI");
    WaitForRows();
    // The query value is not the dropdown index: "Web UI" is option 1 but is sent as 0, and "All"
    // leaves the value unset.
    EXPECT_EQ(toolbar->SearchQueryParameters()->GeneratedBy(), 0);
    EXPECT_EQ(panel->LastQueryParams(), toolbar->SearchQueryParameters());
    // Only the seeded records remain; the two made through the API are filtered out.
    EXPECT_EQ(panel->HistoryItems().size(), 3u);
    for (const auto& r : mine) EXPECT_FALSE(Row(r["id"]));

    ChooseOption("GeneratedByDropdown", "All");
    WaitForRows();
    EXPECT_FALSE(toolbar->SearchQueryParameters()->GeneratedBy().has_value());
    EXPECT_EQ(RowIds(), all);

    auto styleRecord = mine[0];
    auto styleId = styleRecord["skybox_style_id"].get<std::int32_t>();
    auto picked = vellacor::FindStyle(generator->AllModelStyleFamilies(), {.id = styleId});
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->Id(), styleId);
    toolbar->OnStylePicked(picked);
    WaitForRows();
    EXPECT_EQ(toolbar->_stylePickerButtonText->Text(), picked->Name());
    EXPECT_EQ(toolbar->SearchQueryParameters()->SkyboxStyleId(), styleId);
    for (const auto& [id, row] : panel->HistoryItems()) EXPECT_EQ(row->Skybox()->SkyboxStyleId(), styleId);
    // Keeps the loop above from passing on an empty list, where it would check nothing.
    EXPECT_TRUE(Row(styleRecord["id"]));

    toolbar->OnStylePicked(nullptr);  // the "All Styles" row
    WaitForRows();
    EXPECT_EQ(toolbar->_stylePickerButtonText->Text(), "All Styles");
    EXPECT_FALSE(toolbar->SearchQueryParameters()->SkyboxStyleId().has_value());
    EXPECT_EQ(RowIds(), all);
}

TEST_F(HistoryPanelTest, TheOptionsMenuClosesOnAnyTapAndItsRemoveButtonStillAsks) {
    auto mine = CreateFinished(1);
    WaitReady();
    Open();
    auto row = Row(mine[0]["id"]);
    ASSERT_TRUE(row);
    // A reference into the row, valid only while the row exists, so nothing in this test may
    // reload the list.
    auto& menu = *row->_optionsToggle->OnObjects.front();

    harness->Click(row->_optionsToggle->GameObject());
    EXPECT_TRUE(menu.ActiveSelf());
    harness->Step(3);
    EXPECT_TRUE(menu.ActiveSelf()) << "the opening click must not close it";
    harness->Click(glm::vec2(20, 20));  // anywhere else
    EXPECT_FALSE(menu.ActiveSelf());
    EXPECT_FALSE(row->_optionsToggle->IsOn());
    EXPECT_FALSE(dialog->GameObject().ActiveSelf());

    harness->Click(row->_optionsToggle->GameObject());
    ASSERT_TRUE(menu.ActiveSelf());
    // The tap that closes the menu must still reach the button inside it, otherwise the dialog
    // would never open.
    harness->Click(row->_removeButton->GameObject());
    EXPECT_FALSE(menu.ActiveSelf());
    ASSERT_TRUE(dialog->GameObject().ActiveSelf());
    EXPECT_EQ(dialog->HeadlineText()->Text(), "<font-weight=\"500\">Are you absolutely sure?</font-weight>");
    EXPECT_EQ(dialog->BodyText()->Text(), "Are you sure you want to remove your skybox? This is not reversible.");
    EXPECT_TRUE(dialog->CancelButton()->GameObject().ActiveSelf());

    auto before = RowIds();
    harness->Click("CancelButton");
    EXPECT_FALSE(dialog->GameObject().ActiveSelf());
    harness->Step(5);
    EXPECT_FALSE(panel->IsFetchingHistory());
    EXPECT_EQ(RowIds(), before);
    // Asks the service as well, since an unchanged list alone would not show that the record
    // survived the cancel.
    EXPECT_EQ(Read(mine[0]["id"])["id"], mine[0]["id"]);
}

TEST_F(HistoryPanelTest, ConfirmedDeleteReloadsTheFirstPageWithoutTheToolbarFilters) {
    auto mine = CreateFinished(2);
    WaitReady();
    Open();
    ChooseOption("GeneratedByDropdown", "Web UI");
    WaitForRows();
    ASSERT_EQ(panel->HistoryItems().size(), 3u);
    auto victim = panel->HistoryItems().begin()->second;
    // Taken before the delete, because the reload replaces the rows and the id is needed
    // afterwards.
    auto victimId = victim->Skybox()->Id();

    harness->Click(victim->_optionsToggle->GameObject());
    harness->Click(victim->_removeButton->GameObject());
    harness->Click("ConfirmButton");
    // Without filters there are 3 + 2 - 1 = 4 rows. Had the "Web UI" filter been kept, only two
    // would be left.
    ASSERT_TRUE(RunUntil([&] { return !Row(victimId) && panel->HistoryItems().size() == 4u && !panel->IsFetchingHistory(); }));
    WaitForRows();
    EXPECT_TRUE(Read(victimId).is_null());
    // Both of this key's records are back: the reload used default parameters.
    for (const auto& r : mine) EXPECT_TRUE(Row(r["id"]));
    EXPECT_NE(panel->LastQueryParams(), panel->_searchToolbar->SearchQueryParameters());
    EXPECT_FALSE(panel->LastQueryParams()->GeneratedBy().has_value());
    // The toolbar keeps showing its filter, so after a delete it deliberately differs from the
    // request behind the list.
    EXPECT_EQ(panel->_searchToolbar->SearchQueryParameters()->GeneratedBy(), 0);
    EXPECT_EQ(panel->_searchToolbar->_generatedByDropdown->Value(), 1);
}

TEST_F(HistoryPanelTest, ReopeningShowsTheFirstPageAgainWithThumbnailsFromTheCache) {
    CreateFinished(1);
    WaitReady();
    Open();
    std::map<std::int32_t, const engine::Texture2D*> thumbnails;
    // These pointers serve only for comparing identity after reopening: the same texture object
    // means the thumbnail was reused, not decoded again.
    for (const auto& [id, row] : panel->HistoryItems()) thumbnails[id] = row->_thumbnailImage->Texture().Get();
    auto cacheSize = HistoryItemBehaviour::ImageCache().size();

    panel->GameObject().SetActive(false);
    EXPECT_TRUE(panel->HistoryItems().empty());
    EXPECT_EQ(panel->ItemsProcessed(), 0);
    // The rows leave the panel's map at once, but their objects are checked under the container
    // only after a frame has run.
    harness->Step();
    EXPECT_TRUE(panel->_historyItemsContainer->GameObject().Children().empty());

    engine::LogCapture log;
    Open();
    // Equal sizes are required first; an id not seen before would then get a null entry from the
    // map lookup and fail the comparison below.
    ASSERT_EQ(panel->HistoryItems().size(), thumbnails.size());
    for (const auto& [id, row] : panel->HistoryItems()) EXPECT_EQ(row->_thumbnailImage->Texture().Get(), thumbnails[id]);
    EXPECT_EQ(HistoryItemBehaviour::ImageCache().size(), cacheSize);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(HistoryPanelTest, ARowsLikeShowsTheServicesAnswerAndItsDownloadFillsTheCache) {
    auto mine = CreateFinished(1);
    WaitReady();
    Open();
    auto row = Row(mine[0]["id"]);
    ASSERT_TRUE(row);
    // Liked by another client after the page was read: the row still shows it unliked.
    ASSERT_EQ(Client().Post(("/api/v1/imagine/favorite/" + mine[0]["id"].dump()).c_str(), Auth(), "", "text/plain")->status, 200);
    ASSERT_FALSE(row->_likeToggle->IsOn());
    harness->Click(row->_likeToggle->GameObject());
    // The toggle turns on at the click, before any reply. The service flips the like the other
    // client set, so its answer is "not liked" and the row must turn back off.
    EXPECT_TRUE(row->_likeToggle->IsOn());
    ASSERT_TRUE(RunUntil([&] { return !row->_likeToggle->IsOn(); }));
    EXPECT_EQ(Read(mine[0]["id"])["isMyFavorite"], false);

    // The download button is hidden on a device; its handler still works.
    row->OnDownloadButtonClicked();
    ASSERT_TRUE(RunUntil([&] { return panel->LastDownload().IsCompleted(); }));
    std::string cached;
    // The download's completion and the cache entry are waited for separately, so the entry may
    // appear some frames later.
    EXPECT_TRUE(RunUntil([&] { return vellacor::Rest::TryGetDownloadCacheItem(row->Skybox()->MainTextureUrl(), cached); }));
    EXPECT_FALSE(generator->HasSkyboxMetadata()) << "a download is not shown";
}

}  // namespace
