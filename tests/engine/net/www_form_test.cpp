/*
 * Pins the exact bytes and headers that WWWForm produces for its two encodings. A form holding
 * text and integer fields alone is percent-encoded, while adding a file turns the whole body into
 * multipart, delimited by the form's boundary. Tests that compare bodies pass in a fixed boundary,
 * because a default-constructed form draws its own. The remaining cases cover how a file's type
 * and name are chosen when the caller gives none, how boundaries are drawn, and which ones the
 * constructor refuses by throwing NetError.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/net/net_error.hpp"
#include "engine/net/www_form.hpp"

using namespace engine;

namespace {
std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Eight signature bytes and one more: a file counts as PNG only when it is longer than the
// signature, so the extra byte matters.
const std::vector<std::uint8_t> kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00};
const std::string kBoundary = "B0undaryB0undaryB0undaryB0undaryB0undary";

TEST(WWWFormUrlEncoded, TextAndIntegerFieldsInOrder) {
    WWWForm form(kBoundary);
    form.AddField("prompt", "a sunny beach & palms");
    form.AddField("skybox_style_id", 27);
    form.AddField("neg", -3);
    // Escaping works byte by byte with lowercase hex, so the two-byte UTF-8 character becomes
    // %c3%a9. The key is escaped like the value; a raw = in it would end the key early.
    form.AddField("x=y", "\xC3\xA9/pano.jpg");
    EXPECT_FALSE(form.HasFiles());
    EXPECT_EQ(Text(form.Data()),
              "prompt=a%20sunny%20beach%20%26%20palms&skybox_style_id=27&neg=-3"
              "&x%3dy=%c3%a9%2fpano.jpg");
    EXPECT_EQ(form.Headers(), (std::vector<std::pair<std::string, std::string>>{
                                  {"Content-Type", "application/x-www-form-urlencoded"}}));
}

TEST(WWWFormUrlEncoded, EmptyFormHasNoBodyButAContentType) {
    WWWForm form;
    EXPECT_TRUE(form.Data().empty());
    EXPECT_EQ(form.Headers().at(0).second, "application/x-www-form-urlencoded");
}

TEST(WWWFormMultipart, ExactBodyForTextAndFileFields) {
    WWWForm form(kBoundary);
    form.AddField("prompt", "night city");
    form.AddField("seed", 42);
    form.AddBinaryData("control_image", kPng);
    form.AddBinaryData("blob", {1, 2, 3}, "data.bin", "application/x-thing");
    ASSERT_TRUE(form.HasFiles());

    // A line break precedes each delimiter and the final one ends in two more dashes. Text builds
    // its string from iterators, so the zero byte at the end of kPng survives into the comparison.
    // The first file gives no name, so its name comes from the field plus an extension.
    std::string expected =
        "\r\n--" + kBoundary +
        "\r\nContent-Type: text/plain; charset=\"utf-8\""
        "\r\nContent-disposition: form-data; name=\"prompt\"\r\n\r\nnight city"
        "\r\n--" + kBoundary +
        "\r\nContent-Type: text/plain; charset=\"utf-8\""
        "\r\nContent-disposition: form-data; name=\"seed\"\r\n\r\n42"
        "\r\n--" + kBoundary +
        "\r\nContent-Type: image/png"
        "\r\nContent-disposition: form-data; name=\"control_image\"; filename=\"control_image.png\""
        "\r\n\r\n" + Text(kPng) +
        "\r\n--" + kBoundary +
        "\r\nContent-Type: application/x-thing"
        "\r\nContent-disposition: form-data; name=\"blob\"; filename=\"data.bin\"\r\n\r\n\x01\x02\x03"
        "\r\n--" + kBoundary + "--\r\n";
    EXPECT_EQ(Text(form.Data()), expected);
    EXPECT_EQ(form.Headers(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Content-Type", "multipart/form-data; boundary=\"" + kBoundary + "\""}}));
}

TEST(WWWFormMultipart, FileDefaultsFollowThePngSignature) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* type;
        const char* file;
    };
    // Exactly the signature with nothing after it, the longest input that still fails the length
    // test.
    std::vector<std::uint8_t> signatureOnly(kPng.begin(), kPng.begin() + 8);
    std::vector<std::uint8_t> wrongByte = kPng;
    wrongByte[3] = 'g';
    const Case cases[] = {
        {"png longer than the signature", kPng, "image/png", "f.png"},
        {"signature alone (not longer than 8)", signatureOnly, "application/octet-stream", "f.dat"},
        {"one byte differs", wrongByte, "application/octet-stream", "f.dat"},
        {"empty", {}, "application/octet-stream", "f.dat"},
    };
    for (const auto& c : cases) {
        WWWForm form(kBoundary);
        form.AddBinaryData("f", c.bytes);
        std::string body = Text(form.Data());
        EXPECT_NE(body.find(std::string("Content-Type: ") + c.type + "\r\n"), std::string::npos)
            << c.name;
        EXPECT_NE(body.find(std::string("filename=\"") + c.file + "\""), std::string::npos) << c.name;
    }
}

TEST(WWWFormMultipart, OneFileSwitchesTheWholeFormToMultipart) {
    WWWForm form(kBoundary);
    form.AddField("file_name", "pano.png");
    EXPECT_FALSE(form.HasFiles());
    form.AddBinaryData("file", {7});
    EXPECT_TRUE(form.HasFiles());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(Text(form.Data()).rfind("\r\n--" + kBoundary, 0), 0u);
}

// With 62 possible characters in each of 40 places, a repeat among twenty draws is practically
// impossible, so a duplicate would point to a generator that restarts from the same state.
TEST(WWWFormBoundary, DrawnBoundariesAre40DigitsOrLettersAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        WWWForm form;
        const auto& boundary = form.Boundary();
        ASSERT_EQ(boundary.size(), 40u);
        for (char c : boundary) {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << boundary;
        }
        seen.insert(boundary);
    }
    EXPECT_EQ(seen.size(), 20u);
}

// The table holds both ends of each range in a run of 62 numbers. Digits keep their ASCII code,
// capitals are shifted by 7 (58 becomes 65, 'A') and small letters by 13 (109 becomes 122, 'z').
TEST(WWWFormBoundary, DrawMapsOntoDigitsAndLetters) {
    const std::pair<int, char> table[] = {{48, '0'}, {57, '9'}, {58, 'A'},
                                          {83, 'Z'}, {84, 'a'}, {109, 'z'}};
    for (auto [r, c] : table) EXPECT_EQ(WWWForm::BoundaryChar(r), c) << r;
}

TEST(WWWFormBoundary, RejectsBoundariesThatWouldBreakTheBody) {
    // A quote would close the quoted boundary in the Content-Type header, and a line break would
    // split the delimiter line. The last string consists of a letter and digits, so it is refused
    // for its length alone.
    for (const char* bad : {"", "has space", "quote\"", "crlf\r\n",
                            "x23456789012345678901234567890123456789012345678901234567890123456789012"}) {
        EXPECT_THROW(WWWForm{std::string(bad)}, NetError) << bad;
    }
}
}  // namespace
