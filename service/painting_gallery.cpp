/*
 * Paints a fixed list of prompts and pastes the pictures into one large RGB sheet, four a row,
 * with captions drawn from filled rectangles. The sizes of text, margins and cells follow from the
 * picture width, so the layout keeps its proportions. A single loop paints, pastes, captions and
 * adds a line to the text list, which keeps sheet and list in step. Both files are written after
 * the loop, so a painting that throws leaves no new output.
 */
#include "service/painting_gallery.hpp"

#include <stb/stb_easy_font.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "service/panorama_painter.hpp"
#include "service/style_catalogue.hpp"

namespace service {
namespace {

// The position in this table is also the picture's number and its seed. Inserting an entry in the
// middle renumbers and repaints those after it; appending leaves the others alone.
constexpr std::array<GalleryPicture, 24> kPictures{{
    {"sunset over the ocean with mountains", 101},
    {"a beach with palm trees", 222},
    {"a pine forest at night with a full moon", 101},
    {"a futuristic city at night with neon lights", 221},
    {"snowy mountains at night with stars", 121},
    {"a sandy desert with dunes", 102},
    {"a castle on a hill above a village at sunset", 111},
    {"a calm mountain lake at sunrise", 112},
    {"fields of flowers and rolling hills under cumulus clouds", 113},
    {"a volcano erupting at dusk", 122},
    {"a rocky mountain pass", 123},
    {"aurora over a frozen lake with the milky way", 103},
    {"a waterfall in the jungle", 201},
    {"a stormy sea with lightning and rain", 202},
    {"a red canyon with a road and a bridge", 203},
    {"ancient ruins in the fog", 211},
    {"planets and a nebula in outer space", 121},
    {"a rainbow over farmland after the rain", 101},
    {"icebergs and a glacier on a polar sea", 102},
    {"a snowy village in a pine forest with falling snow", 202},
    {"islands in a lagoon with a crescent moon at dusk", 111},
    {"a pine forest in autumn", 112},
    {"sheer cliffs above a stormy sea", 104},
    {"a snowy field at dawn", 113},
}};

// Tightly packed 8-bit RGB, rows from the top. The vector must hold width * height * 3 bytes
// before anything is drawn, because Fill clips to width and height and not to the vector's size.
struct Canvas {
    int width, height;
    std::vector<std::uint8_t> rgb;

    // Covers x0 up to but not including x1, and the same for y. A rectangle wholly outside is left
    // with no pixels after the clipping, so text may run over the edge.
    void Fill(int x0, int y0, int x1, int y1, const std::array<std::uint8_t, 3>& colour) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width);
        y1 = std::min(y1, height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                std::copy(colour.begin(), colour.end(),
                          rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 3);
    }

    // Text in the small built-in vector font, scaled up; ASCII only, anything else shows as '?'.
    void Text(int x, int y, std::string_view text, float scale, const std::array<std::uint8_t, 3>& colour) {
        std::string ascii;
        // Works byte by byte, so a UTF-8 letter of two bytes shows as two question marks.
        for (char c : text) ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
        // Room for the quads of every character at 64 bytes each; the extra 300 keeps the buffer
        // from being empty for an empty text.
        std::vector<char> buffer(ascii.size() * 300 + 300);
        const int quads = stb_easy_font_print(0, 0, ascii.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
        for (int q = 0; q < quads; ++q) {
            // Floats 0 and 1 are the first corner and floats 8 and 9 the third vertex, which lies
            // diagonally opposite, so two vertices are enough for the rectangle.
            const auto* v = reinterpret_cast<const float*>(buffer.data() + static_cast<std::size_t>(q) * 64);
            // four vertices of 16 bytes: x, y, z, colour
            const float qx0 = v[0], qy0 = v[1], qx1 = v[8], qy1 = v[9];
            Fill(x + static_cast<int>(std::lround(qx0 * scale)), y + static_cast<int>(std::lround(qy0 * scale)),
                 x + static_cast<int>(std::lround(qx1 * scale)), y + static_cast<int>(std::lround(qy1 * scale)), colour);
        }
    }
};

// Splits `text` into lines of at most `limit` characters at spaces.
std::vector<std::string> Wrap(std::string_view text, std::size_t limit) {
    // Starts with one empty line, so an empty text gives one empty line and back() is valid
    // throughout.
    std::vector<std::string> lines(1);
    std::size_t start = 0;
    while (start < text.size()) {
        auto space = text.find(' ', start);
        auto word = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        // The 1 is the joining space. With a limit of 10, "a pine" and "forest" would need 6 + 1 +
        // 6 = 13, so "forest" opens a new line. A word longer than the limit is kept whole on its
        // own line.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > limit) lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += word;
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return lines;
}

}  // namespace

std::span<const GalleryPicture> GalleryPictures() { return kPictures; }

std::string WritePaintingGallery(const std::filesystem::path& folder, int width) {
    if (width < 64 || width > 4096) throw std::invalid_argument("the gallery's pictures must be 64 to 4096 pixels wide");
    // Made first: a folder that cannot be made fails before the long painting, not after it.
    engine::fs::CreateDirectories(folder);
    // An odd width is rounded down to an even one, so the height is exactly half of it.
    width = width / 2 * 2;
    const int height = width / 2;
    // At width 512 the scale is about 1.51, which gives lines of 15 pixels, a margin of 12 and a
    // label of 57. Below 340 it stays at 1, where the font is still readable.
    const float scale = std::max(1.0f, static_cast<float>(width) / 340);
    const int lineHeight = static_cast<int>(std::lround(10 * scale));
    const int margin = static_cast<int>(std::lround(8 * scale));
    // Three lines: at most two of caption and one for the style.
    const int label = lineHeight * 3 + margin;
    constexpr int kColumns = 4;
    const int rows = static_cast<int>((kPictures.size() + kColumns - 1) / kColumns);
    const int cellW = width + margin, cellH = height + label + margin;
    Canvas sheet{kColumns * cellW + margin, rows * cellH + margin, {}};
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 3, 24);
    // Takes a character as about 6 font units wide: at width 512 that is 56 characters a line.
    const std::size_t charsPerLine = static_cast<std::size_t>(static_cast<float>(width) / (6 * scale));

    std::string list;
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        const auto& picture = kPictures[i];
        const auto* style = StyleCatalogue::Default().FindStyle(picture.styleId);
        // A style missing from the catalogue does not stop the gallery: the picture gets the
        // default look and a name made from its number.
        const StyleLook look = style != nullptr ? style->look : StyleLook{};
        const std::string styleName = style != nullptr ? style->name : "Style " + std::to_string(picture.styleId);
        PanoramaPainter painter(SceneRecipe::FromText(picture.prompt, "", look), static_cast<std::uint32_t>(i + 1));
        const auto rgb = painter.PaintRgb8(width);
        const int x0 = margin + static_cast<int>(i % kColumns) * cellW;
        const int y0 = margin + static_cast<int>(i / kColumns) * cellH;
        for (int y = 0; y < height; ++y) {
            std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3, width * 3,
                        sheet.rgb.begin() + (static_cast<std::ptrdiff_t>(y0 + y) * sheet.width + x0) * 3);
        }
        const std::string caption = std::to_string(i + 1) + ". " + std::string(picture.prompt);
        auto lines = Wrap(caption, charsPerLine);
        // A longer caption loses its further lines, so that the style line below stays inside the
        // label. The text list keeps the whole prompt.
        lines.resize(std::min<std::size_t>(lines.size(), 2));
        int ty = y0 + height + margin / 2;
        for (const auto& line : lines) {
            sheet.Text(x0, ty, line, scale, {235, 235, 235});
            ty += lineHeight;
        }
        sheet.Text(x0, ty, styleName + " (style " + std::to_string(picture.styleId) + ")", scale, {150, 190, 255});
        list += std::to_string(i + 1) + ". " + std::string(picture.prompt) + " -- " + styleName + " (style " +
                std::to_string(picture.styleId) + "), seed " + std::to_string(i + 1) + "\n";
    }
    const auto png = folder / "gallery.png", txt = folder / "gallery.txt";
    engine::fs::WriteAllBytesAtomic(png, engine::EncodePng(sheet.rgb.data(), sheet.width, sheet.height, 3));
    engine::fs::WriteAllBytesAtomic(txt, std::vector<std::uint8_t>(list.begin(), list.end()));
    return png.string() + "\n" + txt.string() + "\n";
}

}  // namespace service
