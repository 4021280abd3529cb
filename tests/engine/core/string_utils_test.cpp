/*
 * Checks the text helpers on UTF-8 input: trimming and the blank test recognise Unicode white
 * space, while letter case changes in ASCII only. One parameterised test runs all the trim cases,
 * and the last test reads an exception's message while it is being handled.
 */
#include "engine/core/string_utils.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct TrimCase {
    std::string text;
    std::string trimmed;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, StripsEveryWhiteSpaceCodePointAtBothEndsOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(engine::Trim(c.text), c.trimmed);
    EXPECT_EQ(engine::IsBlank(c.text), c.trimmed.empty());
}

// Malformed bytes must come through unchanged. A lenient decoder would read "\xC0\xA0" as U+0020
// and strip it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimTest,
    ::testing::Values(TrimCase{"", ""}, TrimCase{"abc", "abc"}, TrimCase{" \t\r\n\v\fabc \n", "abc"},
                      TrimCase{"\u3000\u3000", ""},                       // ideographic space
                      TrimCase{"\u00A0key\u00A0", "key"},                 // no-break space
                      TrimCase{"\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205Fx", "x"},
                      TrimCase{"x\u2003y", "x\u2003y"},                   // inner space stays
                      TrimCase{"\u200B", "\u200B"},                       // zero width: not White_Space
                      TrimCase{"\u00E9 ", "\u00E9"},                      // a letter of two bytes
                      TrimCase{"\xC2", "\xC2"}, TrimCase{" \xE3\x80", "\xE3\x80"},  // cut sequences
                      TrimCase{"\xC0\xA0", "\xC0\xA0"}));                // overlong space

TEST(StringUtilsTest, LetterCaseIsAsciiOnly) {
    EXPECT_EQ(engine::Lower("Content-TYPE \u00C9"), "content-type \u00C9");
    EXPECT_TRUE(engine::EqualsIgnoreCase("X-Api-Key", "x-api-KEY"));
    EXPECT_FALSE(engine::EqualsIgnoreCase("key", "keys"));
    EXPECT_FALSE(engine::EqualsIgnoreCase("\u00C9", "\u00E9"));
}

TEST(StringUtilsTest, ErrorMessageOfTheCaughtException) {
    std::string message;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        // ErrorMessage takes no argument and reads the exception in flight, so it has to be called
        // inside the catch block.
        message = engine::ErrorMessage();
    }
    EXPECT_EQ(message, "disk full");
    try {
        throw 7;
    } catch (...) {
        message = engine::ErrorMessage();
    }
    EXPECT_EQ(message, "unknown error");
}

}  // namespace
