// The history browser over a hundred records under bursts of filter changes, some in one frame,
// some a frame or two apart, each burst followed by a last change once the list is idle: no
// error, no row lost or doubled, the rows of the last filters shown at the end, and the engine's
// objects (rows, textures, materials) back to the same count after every round. The number of
// rounds is VELLACOR_LOAD_ROUNDS (default 2); the figures are printed.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "sdk/ui/history_panel_builder.hpp"
#include "sdk/ui/preview_popup_builder.hpp"
#include "tests/sdk/ui/panel_fixture.hpp"

namespace {

int Rounds() {
    const char* text = std::getenv("VELLACOR_LOAD_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 2;
}

long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

class HistoryLoadTest : public paneltest::PanelTest {
protected:
    void BuildPanels() override {
        popup = vellacor::PreviewPopupBuilder::Build(canvas->GameObject(), {generator, [] {}});
        panel = vellacor::HistoryPanelBuilder::Build(canvas->GameObject(), {generator, popup, dialog});
        panel->GameObject().Transform().SetSiblingIndex(0);
    }

    void WaitForRows() {
        ASSERT_TRUE(RunUntil([&] {
            if (panel->IsFetchingHistory()) return false;
            for (const auto& [id, row] : panel->HistoryItems())
                if (!row || !row->GameObject().ActiveSelf()) return false;
            return true;
        }));
    }
    std::set<std::int64_t> RowIds() const {
        std::set<std::int64_t> ids;
        for (const auto& [id, row] : panel->HistoryItems()) ids.insert(id);
        return ids;
    }
    // Scrolls to the end until the service has no more pages.
    void ScrollThrough() {
        for (int page = 0; page < 20 && panel->LastHistoryResult()->HasMore(); ++page) {
            harness->Scroll(engine::UiTestHarness::CenterOf(panel->_scrollRect->GameObject()), {0, -1000});
            WaitForRows();
        }
        EXPECT_FALSE(panel->LastHistoryResult()->HasMore());
    }
    // The complete records the service lists for the toolbar's filters: the first page of nine,
    // or (`everyPage`) all of them.
    std::set<std::int64_t> Expected(bool everyPage) {
        auto parameters = *panel->_searchToolbar->SearchQueryParameters();
        parameters.SetLimit(everyPage ? 100 : panel->PageSize());
        parameters.SetOffset(0);
        std::string path = "/api/v1/imagine/myRequests";
        char separator = '?';
        for (const auto& [name, value] : parameters.ToQueryParameters()) {
            path += separator + name + "=" + httplib::detail::encode_query_param(value);
            separator = '&';
        }
        auto client = Client();
        client.set_read_timeout(60);
        auto result = client.Get(path.c_str(), Auth());
        std::set<std::int64_t> ids;
        if (!result || result->status != 200) {
            ADD_FAILURE() << path << ": " << (result ? result->body : "no reply");
            return ids;
        }
        const auto page = nlohmann::json::parse(result->body);
        for (const auto& r : page["data"])
            if (r["status"] == "complete") ids.insert(r["id"].get<std::int64_t>());
        return ids;
    }

    engine::Ref<vellacor::SkyboxPreviewPopup> popup;
    engine::Ref<vellacor::HistoryPanel> panel;
};

TEST_F(HistoryLoadTest, BurstsOfFilterChangesEndOnTheRightRowsAndLeaveNothingBehind) {
    // 97 records and the three the service seeds: two styles, a third of them "ocean", every
    // fourth liked.
    // (Time-outs for a machine loaded far beyond its cores.)
    auto client = Client();
    client.set_read_timeout(60);
    for (int k = 1; k <= 97; ++k) {
        const std::string prompt = (k % 3 == 0 ? "ocean world " : "world ") + std::to_string(k);
        auto created = client.Post("/api/v1/skybox", Auth(),
                                   "prompt=" + httplib::detail::encode_query_param(prompt) +
                                       (k % 2 ? "&skybox_style_id=101" : "&skybox_style_id=122"),
                                   "application/x-www-form-urlencoded");
        ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no reply");
        const auto id = nlohmann::json::parse(created->body)["id"].dump();
        // The first poll paints it (no time in the running states).
        auto polled = client.Get(("/api/v1/imagine/requests/" + id).c_str(), Auth());
        ASSERT_TRUE(polled && polled->status == 200) << (polled ? polled->body : "no reply");
        ASSERT_EQ(nlohmann::json::parse(polled->body)["request"]["status"], "complete") << polled->body;
        if (k % 4 == 0) {
            auto liked = client.Post(("/api/v1/imagine/favorite/" + id).c_str(), Auth(), "", "text/plain");
            ASSERT_TRUE(liked && liked->status == 200);
        }
    }
    WaitReady();
    auto style = vellacor::FindStyle(generator->AllModelStyleFamilies(), {.id = 101});
    ASSERT_TRUE(style);

    engine::LogCapture log;
    // Every thumbnail once, so that later rounds find them all in the process-wide cache.
    panel->GameObject().SetActive(true);
    WaitForRows();
    ScrollThrough();
    EXPECT_EQ(panel->HistoryItems().size(), 100u);
    panel->GameObject().SetActive(false);
    harness->Step(3);
    const auto objectsAtRest = engine::Object::LiveCount();

    auto toolbar = panel->_searchToolbar;
    const std::vector<std::function<void()>> changes{
        [&] { toolbar->_searchInputField->SetText("ocean"); },
        [&] { toolbar->_onlyLikesToggle->SetIsOn(!toolbar->_onlyLikesToggle->IsOn()); },
        [&] { toolbar->_generatedByDropdown->SetValue(1); },
        [&] { toolbar->_sortDropdown->SetValue(1 - toolbar->_sortDropdown->Value()); },
        [&] { toolbar->OnStylePicked(style); },
        [&] { toolbar->_searchInputField->SetText("world 1"); },
        [&] { toolbar->_generatedByDropdown->SetValue(0); },
        [&] { toolbar->OnStylePicked(nullptr); },
        [&] { toolbar->_searchInputField->SetText("no such world"); },
        [&] { toolbar->_searchInputField->SetText(""); },
    };
    const int rounds = Rounds();
    int applied = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        panel->GameObject().SetActive(true);
        WaitForRows();
        // The burst: changes in the same frame, one frame apart and two apart.
        for (std::size_t i = 0; i < changes.size() * 3; ++i) {
            changes[(i * 7 + static_cast<std::size_t>(round)) % changes.size()]();
            ++applied;
            harness->Step(static_cast<int>(i % 3));
        }
        WaitForRows();
        // The last change, made once the list is idle, applies every filter as the toolbar
        // shows them (a text the burst never sets, so that it is a change).
        toolbar->_searchInputField->SetText(round % 2 ? "world" : "ocean world");
        WaitForRows();
        EXPECT_EQ(panel->LastQueryParams(), toolbar->SearchQueryParameters());
        EXPECT_EQ(RowIds(), Expected(false));
        ScrollThrough();
        EXPECT_EQ(RowIds(), Expected(true));
        panel->GameObject().SetActive(false);
        harness->Step(3);
        EXPECT_EQ(engine::Object::LiveCount(), objectsAtRest);
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    std::printf("history load: %d rounds, %d filter changes over 100 records; %zu engine objects at rest; "
                "peak RSS %ld MB\n",
                rounds, applied, objectsAtRest, PeakRssKb() / 1024);
}

}  // namespace
