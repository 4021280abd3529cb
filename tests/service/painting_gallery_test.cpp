// The contact sheet: every picture of the list painted into one sheet, and the list beside it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "service/painting_gallery.hpp"
#include "service/style_catalogue.hpp"
#include "tests/support/temp_folder.hpp"

namespace service {
namespace {

TEST(PaintingGalleryTest, WritesOneSheetAndTheListOfItsPrompts) {
    support::TempFolder folder("gallery");
    const auto written = WritePaintingGallery(folder / "sheet", 96);
    EXPECT_NE(written.find("gallery.png"), std::string::npos);
    const auto sheet = engine::DecodeImage(engine::fs::ReadAllBytes(folder / "sheet" / "gallery.png"), 3);
    // four pictures a row, six rows, each with room for its caption under it
    EXPECT_GT(sheet.width, 4 * 96);
    EXPECT_GT(sheet.height, 6 * 48 + 6 * 20);

    ASSERT_EQ(GalleryPictures().size(), 24u);
    std::ifstream list(folder / "sheet" / "gallery.txt");
    std::string line;
    std::size_t n = 0;
    while (std::getline(list, line)) {
        ASSERT_LT(n, GalleryPictures().size());
        const auto& picture = GalleryPictures()[n];
        EXPECT_EQ(line.rfind(std::to_string(n + 1) + ". " + std::string(picture.prompt), 0), 0u) << line;
        const auto* style = StyleCatalogue::Default().FindStyle(picture.styleId);
        ASSERT_NE(style, nullptr) << picture.styleId;
        EXPECT_NE(line.find(style->name), std::string::npos) << line;
        ++n;
    }
    EXPECT_EQ(n, GalleryPictures().size());
    EXPECT_THROW(WritePaintingGallery(folder / "tiny", 8), std::invalid_argument);
}

}  // namespace
}  // namespace service
