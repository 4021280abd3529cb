/*
 * Checks URL and form escaping against a table of exact outputs, reads the URL form back, and then
 * tests unescaping alone on mixed-case, plus-sign and malformed input.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/net/url_escape.hpp"

using namespace engine;

namespace {
struct EscapeCase {
    const char* name;
    // A std::string rather than a char pointer, because one case contains a NUL byte and passes
    // its length of 6 explicitly.
    std::string text;
    std::string url;   // EscapeUrl
    std::string form;  // EscapeForm
};

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesTheProtocolSet) {
    const auto& c = GetParam();
    EXPECT_EQ(EscapeUrl(c.text), c.url);
    EXPECT_EQ(EscapeForm(c.text), c.form);
    // Whatever EscapeUrl writes, UnescapeUrl reads back.
    EXPECT_EQ(UnescapeUrl(c.url), c.text);
}

// The last argument turns the case name into the test name, where only letters, digits and
// underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Escaping, EscapeTable,
    ::testing::Values(
        EscapeCase{"plain", "abcXYZ019", "abcXYZ019", "abcXYZ019"},
        EscapeCase{"space", "a b", "a+b", "a%20b"},
        EscapeCase{"every_special_character", "@&;:<>=?\"'/\\!#%+$,{}|^[]`",
                   "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60",
                   "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        // Outside the set: unchanged, even where other escapers would act.
        EscapeCase{"other_printable_ascii", "-_.~()*", "-_.~()*", "-_.~()*"},
        EscapeCase{"utf8_bytes", "caf\xC3\xA9 \xE2\x98\x80", "caf%c3%a9+%e2%98%80",
                   "caf%c3%a9%20%e2%98%80"},
        EscapeCase{"control_bytes", std::string("\x00\x01\t\n\x1F\x7F", 6), "%00%01%09%0a%1f%7f",
                   "%00%01%09%0a%1f%7f"},
        EscapeCase{"query_like", "sunset over sea&limit=10", "sunset+over+sea%26limit%3d10",
                   "sunset%20over%20sea%26limit%3d10"},
        EscapeCase{"empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only UnescapeUrl turns '+' into a space; UnescapePercent keeps it. In both, a plus that comes
// from %2B must stay a plus.
TEST(Unescape, DecodesPercentEscapesOfEitherCaseAndPlus) {
    EXPECT_EQ(UnescapeUrl("a%2Fb%2fc"), "a/b/c");
    EXPECT_EQ(UnescapeUrl("my+pano%20x.jpg"), "my pano x.jpg");
    EXPECT_EQ(UnescapePercent("my+pano%20x%2B.jpg"), "my+pano x+.jpg");
    EXPECT_EQ(UnescapeUrl("%C3%A9"), "\xC3\xA9");
}

// A bad escape is copied and reading goes on after it: in "%zz%41" the first part stays and %41
// still becomes 'A'.
TEST(Unescape, KeepsMalformedEscapesAsTheyAre) {
    EXPECT_EQ(UnescapeUrl("100%"), "100%");
    EXPECT_EQ(UnescapeUrl("%4"), "%4");
    EXPECT_EQ(UnescapeUrl("%zz%41"), "%zzA");
}
}  // namespace
