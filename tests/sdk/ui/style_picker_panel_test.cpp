// The style picker on its own: rows, pages, marks, previews through the download cache (pictures
// served by a scripted server that can hold its replies), driven through the UI test harness.

#include <atomic>
#include <map>

#include <gtest/gtest.h>

#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "sdk/ui/detail/screen_builder_kit.hpp"
#include "tests/support/scripted_server.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using vellacor::SkyboxStyle;
using vellacor::SkyboxStylePtr;
using vellacor::StyleItem;
using vellacor::StylePickerPanel;

// The presence of `members` decides what a style is: nullopt makes a single entry that can be
// picked, while a vector, even an empty one, makes a family that opens a page. An even id also
// sets the "new" flag, so id 20 gets the new sticker and id 11 does not.
SkyboxStylePtr MakeStyle(int id, const std::string& name, const std::string& imageJpg = {},
                         std::optional<std::vector<SkyboxStylePtr>> members = std::nullopt) {
    return std::make_shared<const SkyboxStyle>(name, id, "skybox", name + " described", 400, 200, "", imageJpg, id,
                                               false, id % 2 == 0, false, "active", vellacor::SkyboxModel::Model3,
                                               3, std::move(members));
}

// Encodes a flat 16 by 8 picture, 384 bytes of RGB all set to `shade`. The string is built from
// iterators, so zero bytes inside the JPEG do not cut the reply body short.
std::string Jpeg(std::uint8_t shade) {
    std::vector<std::uint8_t> rgb(16 * 8 * 3, shade);
    auto bytes = engine::EncodeJpeg(rgb.data(), 16, 8, 3);
    return std::string(bytes.begin(), bytes.end());
}

// Builds one picker on a fresh canvas for each test and records its picks in `picked`. Tests look
// at the rows through `Rows` and drive them through the harness, whose frames are run by `loop`.
class StylePickerTest : public ::testing::Test {
protected:
    // Scene, clock, cache folder and screen size are process-wide state, so they are put in a
    // known condition before the canvas and the picker are built on top of them.
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Application::SetTemporaryCachePath(cache.Path());
        engine::Screen::SetSize(1280, 720);
        loop = std::make_unique<engine::FrameLoop>();
        auto canvas = engine::UiFactory::CreateCanvas("Canvas");
        auto root = vellacor::screen_kit::Fill("Root", canvas->GameObject());
        picker = vellacor::BuildStylePickerPanel(root->GameObject(), ShowAllStyles());
        // Each event appends one entry, so the size of `picked` counts picks. An entry may be
        // null, because the "All Styles" row reports a null style.
        picker->OnStylePicked.Subscribe([this](SkyboxStylePtr style) { picked.push_back(style); });
        // The harness advances frames through this callback and so uses `loop` each time it steps.
        // The loop has to exist first and must outlive the harness.
        harness = std::make_unique<engine::UiTestHarness>([this](double delta) { loop->RunFrame(delta); });
    }
    // The harness goes before the loop its callback uses. The server is stopped here because its
    // handler touches `arrived`, which is declared after `server` and would otherwise be destroyed
    // before it.
    void TearDown() override {
        harness.reset();
        loop.reset();
        server.Stop();
        engine::SceneManager::Reset();
        engine::Screen::Reset();
        engine::Application::SetTemporaryCachePath({});
    }
    // Called from SetUp and not from a constructor, so the override of a derived fixture already
    // takes effect when the panel is built.
    virtual bool ShowAllStyles() const { return false; }

    // Activates the panel and runs two frames. It does not toggle, so calling it on a panel that
    // is already open just runs the frames.
    void Open() {
        picker->GameObject().SetActive(true);
        harness->Step(2);
    }
    // The live rows of a page, in order.
    std::vector<engine::Ref<StyleItem>> Rows(const engine::Ref<engine::Transform>& container) const {
        std::vector<engine::Ref<StyleItem>> rows;
        for (const auto& child : container->GameObject().Children()) {
            // A row replaced by a rebuild can still hang under the container until its destruction
            // is carried out. Counting it would mix old rows with new ones.
            if (!child || child->IsDestroyPending()) continue;
            // Children without a StyleItem are passed over, so fixed parts of a page do not count
            // as rows.
            if (auto item = child->GetComponent<StyleItem>()) rows.push_back(item);
        }
        return rows;
    }
    std::vector<engine::Ref<StyleItem>> FamilyRows() const { return Rows(picker->GetLayout().styleFamilyContainer); }
    std::vector<engine::Ref<StyleItem>> StyleRows() const { return Rows(picker->GetLayout().styleContainer); }
    // The first row with this name wins, and rows without a style are skipped. ADD_FAILURE does
    // not end the test, so after a miss the caller goes on with an empty Ref.
    engine::Ref<StyleItem> Row(const std::vector<engine::Ref<StyleItem>>& rows, const std::string& name) const {
        for (const auto& row : rows)
            if (row->Style() && row->Style()->Name() == name) return row;
        ADD_FAILURE() << "no row " << name;
        return {};
    }
    // Names come back in row order, which lets a test compare the whole list and so prove that no
    // other row is marked. A selected row must have a style, since its name is read without a
    // check.
    std::vector<std::string> Marked(const std::vector<engine::Ref<StyleItem>>& rows) const {
        std::vector<std::string> names;
        for (const auto& row : rows)
            if (row->IsSelected()) names.push_back(row->Style()->Name());
        return names;
    }
    void Click(const engine::Ref<StyleItem>& row) { harness->Click(row->GameObject()); }
    void Hover(const engine::Ref<StyleItem>& row) { harness->MoveTo(engine::UiTestHarness::CenterOf(row->GameObject())); }
    // Asks for the state in the hierarchy, so the preview also counts as hidden when a parent of
    // it is inactive.
    bool PreviewShown() const { return picker->GetLayout().previewPanelRoot->ActiveInHierarchy(); }
    // Used where a test waits for a download or a log entry, which take real time and no fixed
    // number of frames. The wait is limited to 20 seconds so that a missing reply fails the test
    // and does not hang it.
    bool RunUntil(const std::function<bool()>& done) { return loop->RunUntil(done, std::chrono::seconds(20)); }

    // Pictures at /NAME.jpg, held until Release() when `hold`.
    void ServePictures(bool hold) {
        server.Start([this, hold](const support::ReceivedRequest& request) {
            // Counted before the hold, so a test can wait until a request has reached the server
            // while its reply is still kept back.
            ++arrived;
            if (hold) server.WaitForRelease();
            if (request.path == "/missing.jpg") return support::ScriptedReply{404, "gone", "text/plain"};
            // The shade follows from the path length, so pictures with names of different length
            // differ: "/a.jpg" has 6 characters and gives 120, "/bb.jpg" gives 140 and "/ccc.jpg"
            // gives 160.
            std::uint8_t shade = std::uint8_t(request.path.size() * 20);
            return support::ScriptedReply{200, Jpeg(shade), "image/jpeg"};
        });
    }

    // Declared first and so destroyed last: the folder outlives the other members of the fixture.
    support::TempFolder cache{"style-picker-test"};
    support::ScriptedServer server;
    std::unique_ptr<engine::FrameLoop> loop;
    std::unique_ptr<engine::UiTestHarness> harness;
    engine::Ref<StylePickerPanel> picker;
    std::vector<SkyboxStylePtr> picked;
    // Atomic because the server's handler increments it while the test polls it from its own loop.
    std::atomic<int> arrived{0};
};

TEST_F(StylePickerTest, TheSameListObjectKeepsItsRowsAndANewOneRebuildsThem) {
    auto list = std::make_shared<const std::vector<SkyboxStylePtr>>(
        std::vector<SkyboxStylePtr>{MakeStyle(1, "One"), MakeStyle(2, "Two")});
    picker->SetStyles(list);
    Open();
    // These Refs are kept across both later calls: first to show that the same objects are still
    // there, then to show that they have been destroyed.
    auto before = FamilyRows();
    ASSERT_EQ(before.size(), 2u);
    picker->SetStyles(list);
    harness->Step();
    auto same = FamilyRows();
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].Get(), before[0].Get());
    EXPECT_EQ(same[1].Get(), before[1].Get());

    // The copy has equal contents, even the same style pointers, but is a different list object.
    // Rows are kept by the identity of the list and not by comparing its entries.
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(*list));
    harness->Step();
    auto rebuilt = FamilyRows();
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_NE(rebuilt[0].Get(), before[0].Get());
    EXPECT_FALSE(before[0]);  // the old rows are gone
    EXPECT_EQ(rebuilt[0]->Style()->Name(), "One");
    EXPECT_EQ(rebuilt[1]->Style()->Name(), "Two");
}

TEST_F(StylePickerTest, APickInsideAFamilyMarksTheFamilyAndTheMemberAndASingleEntryOnlyItself) {
    auto family = MakeStyle(10, "Realism", {}, std::vector<SkyboxStylePtr>{MakeStyle(11, "Photoreal"), MakeStyle(12, "Dusk")});
    auto single = MakeStyle(20, "Anime Sky");
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{family, single}));
    Open();
    // A family row carries its chevron; badges follow the style (even ids are new here).
    auto shows = [](const engine::Ref<StyleItem>& row, const char* part) {
        return row->GameObject().Transform().Find(part)->GameObject().ActiveSelf();
    };
    EXPECT_TRUE(shows(Row(FamilyRows(), "Realism"), "NextChevron"));
    EXPECT_FALSE(shows(Row(FamilyRows(), "Anime Sky"), "NextChevron"));
    EXPECT_TRUE(shows(Row(FamilyRows(), "Anime Sky"), "NewSticker"));
    EXPECT_TRUE(shows(Row(FamilyRows(), "Anime Sky"), "Model3Sticker"));
    EXPECT_FALSE(shows(Row(FamilyRows(), "Anime Sky"), "PremiumSticker"));
    // Clicking a family swaps the two page roots and picks nothing: after the member is clicked as
    // well, `picked` holds one entry.
    Click(Row(FamilyRows(), "Realism"));
    ASSERT_TRUE(picker->GetLayout().styleContainerRoot->ActiveSelf());
    EXPECT_FALSE(picker->GetLayout().styleFamilyContainerRoot->ActiveSelf());
    // The back button doubles as the title of the member page and carries the name of the open
    // family.
    EXPECT_EQ(picker->GetLayout().backButton->GameObject().GetComponentInChildren<engine::Label>(true)->Text(), "Realism");
    Click(Row(StyleRows(), "Dusk"));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0]->Id(), 12);
    EXPECT_FALSE(picker->GameObject().ActiveSelf());
    // The family is remembered besides the picked member. That is what lets the family page mark
    // "Realism" although the picked style is "Dusk".
    EXPECT_EQ(picker->SelectedFamily()->Id(), 10);

    Open();  // back on the family page
    EXPECT_TRUE(picker->GetLayout().styleFamilyContainerRoot->ActiveSelf());
    EXPECT_EQ(Marked(FamilyRows()), std::vector<std::string>{"Realism"});
    Click(Row(FamilyRows(), "Realism"));
    EXPECT_EQ(Marked(StyleRows()), std::vector<std::string>{"Dusk"});
    // Returns to the family page without a pick; the "Anime Sky" row clicked next belongs to that
    // page.
    harness->Click(picker->GetLayout().backButton->GameObject());

    Click(Row(FamilyRows(), "Anime Sky"));
    // Picking a single entry drops the remembered family, otherwise "Realism" would stay marked
    // next to "Anime Sky".
    EXPECT_FALSE(picker->SelectedFamily());
    Open();
    EXPECT_EQ(Marked(FamilyRows()), std::vector<std::string>{"Anime Sky"});
    // The owner's word wins for the marks and picks nothing.
    picker->SetSelectedStyle(MakeStyle(11, "Photoreal"));
    // The style handed in is a new object that is not in the list, so the owning family is found
    // by the style's values and not by its pointer. The marks change without reopening the panel.
    EXPECT_EQ(Marked(FamilyRows()), std::vector<std::string>{"Realism"});
    // The two picks are "Dusk" and "Anime Sky"; setting the style from outside raised no event.
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(StylePickerTest, AStyleSetFromOutsideClearsTheMarkOfTheFamilyItWasNotPickedFrom) {
    auto realism = MakeStyle(10, "Realism", {}, std::vector<SkyboxStylePtr>{MakeStyle(11, "Photoreal"), MakeStyle(12, "Dusk")});
    auto fantasy = MakeStyle(30, "Fantasy", {}, std::vector<SkyboxStylePtr>{MakeStyle(31, "Elves")});
    auto single = MakeStyle(20, "Anime Sky");
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{realism, fantasy, single}));
    Open();
    Click(Row(FamilyRows(), "Realism"));
    Click(Row(StyleRows(), "Dusk"));
    // The cases below mean something only if a family is remembered from a real pick, so this is
    // asserted before they run.
    ASSERT_EQ(picker->SelectedFamily()->Id(), 10);
    struct Case {
        const char* name;
        SkyboxStylePtr style;
        std::vector<std::string> marked;
    };
    // The cases run in this order on one picker and the selection carries over. Each one therefore
    // also checks that the mark of the case before it is cleared, down to the null style, which
    // leaves no row marked.
    const Case cases[] = {
        {"another member of the same family keeps it", MakeStyle(11, "Photoreal"), {"Realism"}},
        {"a single entry", MakeStyle(20, "Anime Sky"), {"Anime Sky"}},
        {"a member of another family", MakeStyle(31, "Elves"), {"Fantasy"}},
        {"none", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker->SetSelectedStyle(c.style);  // a history record or a model switch
        Open();
        EXPECT_EQ(Marked(FamilyRows()), c.marked);
    }
}

TEST_F(StylePickerTest, OpeningASecondFamilyLeavesOnlyItsRows) {
    auto first = MakeStyle(10, "Realism", {}, std::vector<SkyboxStylePtr>{MakeStyle(11, "Photoreal"), MakeStyle(12, "Dusk")});
    auto second = MakeStyle(30, "Painterly", {}, std::vector<SkyboxStylePtr>{MakeStyle(31, "Oil")});
    // An empty vector, not nullopt: this entry is still a family, so clicking it opens a page
    // without rows and is not a pick.
    auto empty = MakeStyle(40, "Empty", {}, std::vector<SkyboxStylePtr>{});
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{first, second, empty}));
    Open();
    Click(Row(FamilyRows(), "Realism"));
    EXPECT_EQ(StyleRows().size(), 2u);
    harness->Click(picker->GetLayout().backButton->GameObject());
    EXPECT_TRUE(picker->GetLayout().styleFamilyContainerRoot->ActiveSelf());
    Click(Row(FamilyRows(), "Painterly"));
    // One more frame lets the rows of the family opened before go away, so that "Oil" is alone on
    // the page.
    harness->Step();
    auto rows = StyleRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Style()->Name(), "Oil");
    // The back button is a fixed child of the page and stays.
    EXPECT_TRUE(picker->GetLayout().backButton);
    harness->Click(picker->GetLayout().backButton->GameObject());
    Click(Row(FamilyRows(), "Empty"));
    harness->Step();
    EXPECT_TRUE(StyleRows().empty());
    // Three families were opened and none of those clicks counted as a pick.
    EXPECT_TRUE(picked.empty());
}

TEST_F(StylePickerTest, ThreeQuickHoversDownloadThreePicturesAndShowOnlyTheLast) {
    // Replies are held so that the three downloads overlap. With immediate replies the first
    // picture could be shown before the pointer reached the third row.
    ServePictures(true);
    auto a = MakeStyle(1, "Alpha", server.Url("/a.jpg"));
    auto b = MakeStyle(2, "Beta", server.Url("/bb.jpg"));
    auto c = MakeStyle(3, "Gamma", server.Url("/ccc.jpg"));
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{a, b, c}));
    Open();
    for (const char* name : {"Alpha", "Beta", "Gamma"}) Hover(Row(FamilyRows(), name));
    ASSERT_TRUE(RunUntil([&] { return arrived == 3; }));
    // On a first hover the preview stays hidden until its picture is there, and all three replies
    // are still held.
    EXPECT_FALSE(PreviewShown());
    server.Release();
    // A reference, so the wait below sees entries as they change. The name hides the fixture's
    // `cache`, which is the temporary folder.
    const auto& cache = picker->PreviewCache();
    ASSERT_TRUE(RunUntil([&] {
        // The size alone would not be enough, as an entry can exist without a sprite; each entry
        // must hold its picture before the wait ends.
        return cache.size() == 3 && std::all_of(cache.begin(), cache.end(), [](const auto& entry) { return bool(entry.second); });
    }));
    harness->Step();
    EXPECT_TRUE(PreviewShown());
    // The cache is keyed by picture URL, and the image shows the cached sprite itself, here the
    // one of the row hovered last, in whatever order the replies came in.
    EXPECT_EQ(picker->GetLayout().previewImage->Sprite().Get(), cache.at(c->ImageJpg()).Get());
    EXPECT_EQ(picker->GetLayout().previewText->Text(), "Gamma described");
    EXPECT_EQ(arrived, 3);
}

TEST_F(StylePickerTest, HoveringAgainWhileThePictureDownloadsShowsTheTextAndThenThePicture) {
    ServePictures(true);
    auto a = MakeStyle(1, "Alpha", server.Url("/a.jpg"));
    auto family = MakeStyle(10, "Realism", {}, std::vector<SkyboxStylePtr>{MakeStyle(11, "Photoreal")});
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{a, family}));
    Open();
    Hover(Row(FamilyRows(), "Alpha"));
    ASSERT_TRUE(RunUntil([&] { return arrived == 1; }));
    Hover(Row(FamilyRows(), "Realism"));  // a family hides the preview
    EXPECT_FALSE(PreviewShown());
    // On this second hover the picture is known to be on its way, so the panel opens at once with
    // the text and an empty image.
    Hover(Row(FamilyRows(), "Alpha"));
    EXPECT_TRUE(PreviewShown());
    EXPECT_EQ(picker->GetLayout().previewText->Text(), "Alpha described");
    EXPECT_FALSE(picker->GetLayout().previewImage->Sprite());
    server.Release();
    // The finished download fills the preview that is already open, without another hover.
    ASSERT_TRUE(RunUntil([&] { return bool(picker->GetLayout().previewImage->Sprite()); }));
    // Two hovers over "Alpha" led to one request, because the second joined the download in
    // progress.
    EXPECT_EQ(arrived, 1);
}

TEST_F(StylePickerTest, AFailedPreviewIsLoggedOnceAndNeverAskedForAgain) {
    ServePictures(false);
    // Captures from before the first hover, so the count at the end covers each error logged
    // during the test.
    engine::LogCapture log;
    auto a = MakeStyle(1, "Alpha", server.Url("/missing.jpg"));
    auto b = MakeStyle(2, "Beta");  // no picture at all
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{a, b}));
    Open();
    Hover(Row(FamilyRows(), "Alpha"));
    // The error entry marks the end of the failed download. Moving on earlier would test a hover
    // during the download instead of one after it.
    ASSERT_TRUE(RunUntil([&] { return log.Count(engine::LogLevel::Error) > 0; }));
    EXPECT_FALSE(PreviewShown());
    Hover(Row(FamilyRows(), "Beta"));
    EXPECT_FALSE(PreviewShown());
    // The failure is remembered: this hover shows the text without a picture, sends no second
    // request and logs nothing more.
    Hover(Row(FamilyRows(), "Alpha"));
    EXPECT_TRUE(PreviewShown());
    EXPECT_FALSE(picker->GetLayout().previewImage->Sprite());
    // Extra frames give a repeated request or a second log entry the chance to turn up before the
    // counts are checked.
    harness->Step(5);
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(StylePickerTest, DismissingPicksNothingAndTheHoveredRowReadsWhite) {
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{MakeStyle(1, "One")}));
    Open();
    auto row = Row(FamilyRows(), "One");
    engine::Color normal = row->NameText()->Color();
    // If the normal colour were white, the hover check below would pass without any change of
    // colour.
    ASSERT_NE(normal, engine::Color::White());
    Hover(row);
    EXPECT_EQ(row->NameText()->Color(), engine::Color::White());
    harness->MoveTo({5, 5});
    EXPECT_EQ(row->NameText()->Color(), normal);
    EXPECT_TRUE(picker->GetLayout().dismissButton->GameObject().ActiveSelf());
    // Ten pixels from the right edge of the 1280 wide screen.
    harness->Click(glm::vec2{1270, 10});  // the backdrop, away from the card
    EXPECT_FALSE(picker->GameObject().ActiveSelf());
    // ActiveSelf is asked, so the dismiss button itself was switched off and is not just hidden by
    // an inactive parent.
    EXPECT_FALSE(picker->GetLayout().dismissButton->GameObject().ActiveSelf());
    EXPECT_TRUE(picked.empty());
}

// Runs the same fixture with the panel built to offer the extra "All Styles" row.
class FilterPickerTest : public StylePickerTest {
protected:
    bool ShowAllStyles() const override { return true; }
};

TEST_F(FilterPickerTest, TheAllStylesRowComesFirstMarkedAndPicksNone) {
    picker->SetStyles(std::make_shared<const std::vector<SkyboxStylePtr>>(std::vector<SkyboxStylePtr>{MakeStyle(1, "One")}));
    Open();
    auto rows = FamilyRows();
    // One style in the list gives two rows, since the panel adds its own row in front.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->Style()->Name(), "All Styles");
    // Nothing has been picked yet, and no selection counts as "All Styles".
    EXPECT_EQ(Marked(rows), std::vector<std::string>{"All Styles"});
    Click(rows[1]);
    Open();
    EXPECT_EQ(Marked(FamilyRows()), std::vector<std::string>{"One"});
    Click(FamilyRows()[0]);
    ASSERT_EQ(picked.size(), 2u);
    // Picking "All Styles" does raise the event, with a null style. A subscriber has to expect
    // null here.
    EXPECT_EQ(picked[1], nullptr);
    Open();
    EXPECT_EQ(Marked(FamilyRows()), std::vector<std::string>{"All Styles"});
}

}  // namespace
