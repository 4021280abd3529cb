/*
 * Checks MD5 digests and their hex form against fixed answers. Each table row is hashed once as
 * text and once as a byte vector, and both must give the same digest; a separate test feeds ToHex
 * hand-picked bytes.
 */
#include "engine/io/md5.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DigestCase {
    const char* name;
    // The view carries its own length, so the row written with the sv suffix keeps all three bytes
    // of "a\0b"; built from a plain literal it would stop after the "a".
    std::string_view text;
    const char* hex;
};

class Md5Digest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Md5Digest, MatchesTheKnownDigest) {
    const DigestCase& c = GetParam();
    EXPECT_EQ(engine::ToHex(engine::Md5(c.text)), c.hex);
    std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(engine::Md5(bytes), engine::Md5(c.text));
}

using namespace std::string_view_literals;
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Digest,
    ::testing::Values(
        DigestCase{"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"Fox", "The quick brown fox jumps over the lazy dog",
                   "9e107d9d372bb6826bd81d3542a419d6"},
        // A NUL inside the text is hashed, not taken as its end.
        DigestCase{"EmbeddedNul", "a\0b"sv, "70350f6027bce3713f6b76473084309b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToHex, WritesTwoLowerCaseDigitsPerByte) {
    // 0x00 and 0x0f lose a digit if leading zeros are dropped.
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
    EXPECT_EQ(engine::ToHex(bytes), "000fa0ff5c");
    EXPECT_EQ(engine::ToHex({}), "");
}

}  // namespace
