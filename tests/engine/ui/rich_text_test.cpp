/*
 * Follows rich text from markup to the screen. ParseRichText turns a string into styled runs and a
 * list of links, which the first tests compare with expected values and no scene. The font tests
 * then measure text by weight and size. The label tests join the two on a canvas, checking
 * wrapping, preferred sizes and which link lies under a point. Label expectations are derived from
 * measured widths or from one another, so they hold for whichever font is loaded.
 */
#include <gtest/gtest.h>

#include "engine/ui/rich_text.hpp"
#include "engine/ui/ui_font.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using engine::Color;
using engine::ParseRichText;
using engine::RichTextRun;

namespace {

// Builds an expected run. The defaults stand for no styling: no colour, weight 0 when no weight
// tag applies, and link -1 when the text is outside a link.
RichTextRun Run(std::string text, bool bold = false, std::optional<Color> color = {}, int weight = 0, int link = -1) {
    RichTextRun run;
    run.text = std::move(text);
    run.bold = bold;
    run.color = color;
    run.weight = weight;
    run.link = link;
    return run;
}

struct ParseCase {
    const char* name;
    const char* markup;
    std::vector<RichTextRun> runs;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

// Compares the runs alone; link ids and their text are checked in RichTextLinks.
TEST_P(Parse, GivesStyledRuns) { EXPECT_EQ(ParseRichText(GetParam().markup).runs, GetParam().runs); }

const Color kRed{1, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

// A style change starts a new run that inherits the enclosing styles, so "b" in Nested is bold and
// red. Markup that is not understood joins the surrounding text as a single run. In
// BadColourStaysText the opening tag is kept as text, yet the closing tag disappears, because a
// known closing tag with nothing open is dropped. A run's link number is an index into the parsed
// list of links.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"Plain", "hello", {Run("hello")}},
        ParseCase{"Bold", "<b>Tip:</b> rest", {Run("Tip:", true), Run(" rest")}},
        ParseCase{"QuotedHexColour", "Status: <color=\"#FF0000\">Complete</color>",
                  {Run("Status: "), Run("Complete", false, kRed)}},
        ParseCase{"BareHexColour", "<color=#FF0000>x</color>", {Run("x", false, kRed)}},
        ParseCase{"NamedColour", "Seed: <color=\"white\">42</color>", {Run("Seed: "), Run("42", false, kWhite)}},
        ParseCase{"Weight", "<font-weight=\"500\">Are you sure?</font-weight>", {Run("Are you sure?", false, {}, 500)}},
        ParseCase{"Nested", "<b>a<color=red>b</color>c</b>",
                  {Run("a", true), Run("b", true, kRed), Run("c", true)}},
        ParseCase{"Link", "see <link=\"https://a.example/x\">docs</link>!",
                  {Run("see "), Run("docs", false, {}, 0, 0), Run("!")}},
        ParseCase{"UnknownTagStaysText", "a <i>b</i> c", {Run("a <i>b</i> c")}},
        ParseCase{"BadColourStaysText", "<color=#GG0000>x</color>", {Run("<color=#GG0000>x")}},
        ParseCase{"UnclosedAngleStaysText", "1 < 2 and <b", {Run("1 < 2 and <b")}},
        ParseCase{"StrayCloseIsDropped", "a</b>b", {Run("ab")}},
        ParseCase{"UnterminatedQuoteStaysText", "<link=\"x>y", {Run("<link=\"x>y")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RichTextColours, HexFormsAndNames) {
    // The last pair of digits is alpha: hex 80 is 128, or about 0.5 of 255.
    EXPECT_EQ(engine::ParseHtmlColor("#00FF0080"), (Color{0, 1, 0, 128.0f / 255.0f}));
    EXPECT_EQ(engine::ParseHtmlColor("#fff"), kWhite);
    EXPECT_EQ(engine::ParseHtmlColor("Green"), (Color{0, 1, 0, 1}));
    // Five digits match no accepted form, so the result is empty instead of a guessed colour.
    EXPECT_FALSE(engine::ParseHtmlColor("#12345"));
    EXPECT_FALSE(engine::ParseHtmlColor("chartreuse-ish"));
}

TEST(RichTextLinks, KeepIdAndVisibleText) {
    auto parsed = ParseRichText("<link=a>one</link> and <link='b'><b>two</b></link>");
    // An assertion, because indexing a shorter list below would be undefined.
    ASSERT_EQ(parsed.links.size(), 2u);
    EXPECT_EQ(parsed.links[0], (engine::RichTextLink{"a", "one"}));
    // The link's text leaves out the bold tags nested inside it.
    EXPECT_EQ(parsed.links[1], (engine::RichTextLink{"b", "two"}));
    EXPECT_EQ(parsed.PlainText(), "one and two");
}

TEST(UiFontFaces, LoadRealFontsByWeight) {
    EXPECT_NE(engine::UiFont::Face(400).source, "built-in");
    // If both weights fell back to one face, the handles would be equal and bold text would look
    // regular.
    EXPECT_NE(engine::UiFont::Face(400).handle, engine::UiFont::Face(700).handle);
    EXPECT_EQ(engine::UiFont::Face(500).weight, 500);
    // Bold glyphs are wider, and metrics scale with the size.
    float regular = engine::UiFont::MeasureWidth(engine::UiFont::Face(400), "Generate", 20);
    EXPECT_GT(engine::UiFont::MeasureWidth(engine::UiFont::Face(700), "Generate", 20), regular);
    EXPECT_NEAR(engine::UiFont::MeasureWidth(engine::UiFont::Face(400), "Generate", 40), 2 * regular, 1e-3);
}

using LabelTest = uitest::UiTest;

// The label starts 1000 wide so that the first measurements are of a single line. Narrowed to half
// the text's width it has to wrap, and the preferred height becomes the line count times that
// one-line height.
TEST_F(LabelTest, PreferredSizeWrapsAtTheCurrentWidth) {
    auto label = engine::UiFactory::CreateLabel("Label", Root(), "one two three four five six", {1000, 30}, 20);
    float oneLine = label->PreferredHeight();
    float fullWidth = label->PreferredWidth();
    EXPECT_GT(oneLine, 20);
    RectOf(*label).SetSizeDelta({fullWidth / 2, 30});
    std::size_t lines = label->CurrentLayout().lines.size();
    EXPECT_GE(lines, 2u);
    EXPECT_FLOAT_EQ(label->PreferredHeight(), float(lines) * oneLine);
    // The preferred width is that of the unwrapped text, so narrowing the label does not change
    // it.
    EXPECT_FLOAT_EQ(label->PreferredWidth(), fullWidth);
    label->SetWordWrapping(false);
    EXPECT_FLOAT_EQ(label->PreferredHeight(), oneLine);
    // An empty label prefers nothing; one letter gives the height of a line.
    EXPECT_EQ(label->GetPreferredValues("", 100), glm::vec2(0, 0));
    EXPECT_FLOAT_EQ(label->GetPreferredValues("A", 100).y, oneLine);
    // Markup takes no room.
    EXPECT_FLOAT_EQ(label->GetPreferredValues("<b></b>A<color=red></color>", 100).y, oneLine);
}

TEST_F(LabelTest, LongWordBreaksBetweenLettersAndHardBreaksCount) {
    auto label = engine::UiFactory::CreateLabel("Label", Root(), "Supercalifragilistic", {60, 30}, 20);
    EXPECT_GT(label->CurrentLayout().lines.size(), 2u);
    // A word with no spaces still has to fit the 60-unit width; the small margin allows for float
    // rounding.
    for (const auto& line : label->CurrentLayout().lines) EXPECT_LE(line.width, 60.0f + 1e-3f);
    label->SetText("a\n\nb");
    // The empty line between the two breaks counts as well: "a", nothing, "b".
    EXPECT_EQ(label->CurrentLayout().lines.size(), 3u);
}

TEST_F(LabelTest, FindsTheLinkUnderAScreenPoint) {
    auto label = engine::UiFactory::CreateLabel("Label", Root(), "Read <link=\"https://docs.example\">the docs</link> now",
                                                {400, 40}, 20);
    Place(RectOf(*label), 0, 100, 400, 40);
    // The label begins at x = 0 and is left-aligned, so the width of the text before the link is
    // also the x where the link starts.
    float before = engine::UiFont::MeasureWidth(engine::UiFont::Face(400), "Read ", 20);
    float linkWidth = engine::UiFont::MeasureWidth(engine::UiFont::Face(400), "the docs", 20);
    float y = 140 - 5;  // inside the first line, near the top
    EXPECT_EQ(label->LinkIdAt({before + linkWidth / 2, y}), "https://docs.example");
    // Two units outside either end already misses; -1 means no link.
    EXPECT_EQ(label->FindIntersectingLink({before - 2, y}), -1);
    EXPECT_EQ(label->FindIntersectingLink({before + linkWidth + 2, y}), -1);
    EXPECT_EQ(label->FindIntersectingLink({before + 2, 90}), -1);  // below the label
    // Centred text moves the link with it.
    label->SetAlignment(engine::TextAlignment::Center);
    float lineWidth = label->PreferredWidth();
    // Centring puts half the free width before the line. The point just inside the link's old
    // start, tested last, now misses it.
    float start = (400 - lineWidth) / 2 + before;
    EXPECT_EQ(label->FindIntersectingLink({start + 2, 120}), 0);
    EXPECT_EQ(label->FindIntersectingLink({before + 2, 120}), -1);
}

}  // namespace
