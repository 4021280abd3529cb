// The history page of skybox-service ("imagine/myRequests"): every filter, the order, and
// pages counted in units of "limit" with "has_more".

#include "service_fixture.hpp"

namespace service::testing {
namespace {

// Checks the history page against a known set of eight skyboxes: five made here through the API
// and three that the service seeds. SetUp builds the set anew for each test, so the totals below
// depend on it; one more prompt there shifts several of them. Page sends a query and returns the
// parsed reply, and Prompts reduces a reply to its prompts, so that order and paging can be
// compared as plain lists.
class HistoryTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // five of our own, made through the API (the key also owns three seeded web-UI records)
        ocean_ = GenerateComplete({{"prompt", "Sunset over the OCEAN"}, {"skybox_style_id", "101"}});
        GenerateComplete({{"prompt", "snowy mountain night"}, {"skybox_style_id", "202"}});
        // The ampersand has to survive the form encoding as %26, or the text filter for "city &
        // dunes" would find nothing.
        liked_ = GenerateComplete({{"prompt", "desert city & dunes"}, {"skybox_style_id", "101"}});
        // The hook in the prompt ends this job in error, which gives the status filters one record
        // that is not complete.
        Poll(Generate({{"prompt", "lake [[error]]"}})["id"]);
        // Made last, so it leads the newest-first listing.
        GenerateComplete({{"prompt", "forest"}, {"skybox_style_id", "113"}});
        Client().Post(("/api/v1/imagine/favorite/" + std::to_string(liked_["id"].get<int>())).c_str(), Auth());
        apiKeyId_ = ocean_["api_key_id"].get<int>();
    }

    nlohmann::json Page(const Fields& query) {
        auto result = Get("/api/v1/imagine/myRequests" + Query(query));
        EXPECT_EQ(result->status, 200) << result->body;
        return Json(result);
    }

    static std::vector<std::string> Prompts(const nlohmann::json& page) {
        std::vector<std::string> prompts;
        for (const auto& r : page["data"]) prompts.push_back(r["prompt"]);
        return prompts;
    }

    nlohmann::json ocean_, liked_;
    int apiKeyId_ = 0;
};

TEST_F(HistoryTest, EachFilterSelectsItsSkyboxes) {
    const std::string key = std::to_string(apiKeyId_);
    struct Case {
        const char* name;
        Fields query;
        int total;
    } cases[] = {
        {"no filter", {}, 8},
        {"status complete", {{"status", "complete"}}, 7},
        {"status error", {{"status", "error"}}, 1},
        {"status all", {{"status", "all"}}, 8},
        {"made through this key", {{"api_key_id", key}}, 5},
        {"made in the web UI", {{"api_key_id", "0"}}, 3},
        {"favourites", {{"my_likes", "true"}}, 1},
        {"favourites off", {{"my_likes", "false"}}, 8},
        {"style", {{"skybox_style_id", "101"}}, 3},
        {"style 0 means all", {{"skybox_style_id", "0"}}, 8},
        {"one skybox", {{"imagine_id", std::to_string(ocean_["id"].get<int>())}}, 1},
        {"text in any case", {{"query", "ocean"}}, 1},
        {"text with a blank and an ampersand", {{"query", "city & dunes"}}, 1},
        {"text in the title", {{"query", "Snowy Mountain"}}, 1},
        {"generator by model", {{"generator", "Model 2"}}, 2},
        {"generator by style name", {{"generator", "photoreal"}}, 3},
        {"filters combine", {{"api_key_id", key}, {"skybox_style_id", "101"}, {"my_likes", "true"}}, 1},
    };
    for (const auto& c : cases) {
        auto page = Page(c.query);
        EXPECT_EQ(page["totalCount"], c.total) << c.name;
        // Totals stay at or below 8, under the cap of 18, so one page must hold every match and
        // has_more must be false.
        EXPECT_EQ(page["data"].size(), static_cast<std::size_t>(std::min(c.total, 18))) << c.name;
        EXPECT_EQ(page["has_more"], false) << c.name;
    }
    // A total of 1 would also fit a wrong record, so the id is compared too.
    EXPECT_EQ(Page({{"my_likes", "true"}})["data"][0]["id"], liked_["id"]);
}

TEST_F(HistoryTest, PagesCountInLimitsAndReportHasMore) {
    auto all = Prompts(Page({{"api_key_id", std::to_string(apiKeyId_)}}));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front(), "forest") << "newest first by default";
    std::vector<std::string> paged;
    // offset counts pages: with limit 2 the five records come as 2, 2 and 1, and has_more turns
    // false at offset 2.
    for (int offset = 0; offset < 3; ++offset) {
        auto page = Page({{"limit", "2"}, {"offset", std::to_string(offset)}, {"order", "DESC"},
                          {"api_key_id", std::to_string(apiKeyId_)}});
        EXPECT_EQ(page["totalCount"], 5);
        EXPECT_EQ(page["has_more"], offset < 2) << offset;
        for (auto& p : Prompts(page)) paged.push_back(p);
    }
    // The joined pages must equal the unpaged list, which rules out gaps and repeats between them.
    EXPECT_EQ(paged, all);
    auto ascending = Prompts(Page({{"order", "ASC"}, {"api_key_id", std::to_string(apiKeyId_)}}));
    EXPECT_EQ(ascending, std::vector<std::string>(all.rbegin(), all.rend()));
    // Offset 9 at limit 2 starts at record 18, past the end: a normal reply with no data, not an
    // error.
    EXPECT_EQ(Page({{"limit", "2"}, {"offset", "9"}})["data"].size(), 0u);
}

TEST_F(HistoryTest, BadQueryValuesAreRefused) {
    for (const auto& query : std::vector<Fields>{{{"limit", "0"}}, {{"limit", "x"}}, {{"offset", "-1"}},
                                                 {{"order", "sideways"}}, {{"status", "finished"}},
                                                 {{"my_likes", "yes"}}, {{"api_key_id", "1.5"}}}) {
        auto result = Get("/api/v1/imagine/myRequests" + Query(query));
        EXPECT_EQ(result->status, 400) << query[0].first;
        EXPECT_TRUE(Json(result).contains("error"));
    }
}

}  // namespace
}  // namespace service::testing
