/*
 * Loads four weights of the UI typeface into one ImGui atlas and measures text from it. The first
 * call that needs a font runs Instance, which builds Fonts once. Face picks an entry, Advance
 * scales a glyph's width from the atlas size to the requested one, and MeasureWidth adds those
 * widths up over the code points that NextCodepoint decodes.
 */
#include "engine/ui/ui_font.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <imgui.h>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// The atlas is rasterised at this pixel size; drawing scales glyphs from it.
constexpr float kAtlasPixelSize = 36.0f;

struct WeightFile {
    int weight;
    std::array<const char*, 3> paths;
};

// Order matters twice: paths are tried first to last, and Face returns entries by position, so the
// weights must keep this sequence.
const std::array<WeightFile, 4> kFiles = {{
    {400, {"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
           "/usr/share/fonts/truetype/inter/Inter-Regular.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}},
    {500, {"/usr/share/fonts/opentype/inter/Inter-Medium.otf",
           "/usr/share/fonts/truetype/inter/Inter-Medium.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}},
    {600, {"/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
           "/usr/share/fonts/truetype/inter/Inter-SemiBold.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}},
    {700, {"/usr/share/fonts/opentype/inter/Inter-Bold.otf",
           "/usr/share/fonts/truetype/inter/Inter-Bold.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}},
}};

// Dear ImGui aborts on a font file it cannot read, so only files that open and carry a font
// signature are handed to it.
bool LooksLikeFont(const char* path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[4] = {};
    if (!in.read(reinterpret_cast<char*>(magic), 4)) return false;
    bool trueType = magic[0] == 0 && magic[1] == 1 && magic[2] == 0 && magic[3] == 0;
    bool openType = magic[0] == 'O' && magic[1] == 'T' && magic[2] == 'T' && magic[3] == 'O';
    bool appleTrue = magic[0] == 't' && magic[1] == 'r' && magic[2] == 'u' && magic[3] == 'e';
    return trueType || openType || appleTrue;
}

struct Fonts {
    ImFontAtlas atlas;
    std::array<FontFace, 4> faces;
    // Holds pairs of first and last code points closed by a zero. ImGui keeps only a pointer to
    // them, so they live beside the atlas instead of in a local variable.
    std::vector<ImWchar> ranges;

    Fonts() {
        // Latin-1, Latin Extended-A (Turkish among others) and general punctuation.
        ranges = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190, 0x2193,
                  0x2713, 0x2713, 0};
        atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        ImFont* fallback = nullptr;
        for (std::size_t k = 0; k < kFiles.size(); ++k) {
            ImFont* font = nullptr;
            std::string source = "built-in";
            for (const char* path : kFiles[k].paths) {
                if (!LooksLikeFont(path)) continue;
                ImFontConfig config;
                config.OversampleH = 2;
                config.OversampleV = 1;
                font = atlas.AddFontFromFileTTF(path, kAtlasPixelSize, &config, ranges.data());
                if (font) {
                    source = path;
                    break;
                }
            }
            if (!font) {
                // The built-in font is added at most once and shared by the weights that found no
                // file, which also limits the warning to one.
                if (!fallback) {
                    Log::Warning("UI font: no Inter or DejaVu font file found; using the built-in font");
                    ImFontConfig config;
                    config.SizePixels = kAtlasPixelSize;
                    fallback = atlas.AddFontDefault(&config);
                }
                font = fallback;
            }
            faces[k] = FontFace{kFiles[k].weight, font, source};
        }
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // This has to follow the last added font. The pixels are not used here, but the build also
        // sets the glyph metrics and the white pixel position that UiDrawBuilder reads.
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);  // builds the atlas
    }
};

Fonts& Instance() {
    static Fonts fonts;
    return fonts;
}

}  // namespace

const FontFace& UiFont::Face(int weight) {
    auto& faces = Instance().faces;
    if (weight <= 450) return faces[0];
    if (weight <= 550) return faces[1];
    if (weight <= 650) return faces[2];
    return faces[3];
}

float UiFont::Advance(const FontFace& face, char32_t codepoint, float size) {
    auto* font = static_cast<ImFont*>(face.handle);
    // Code points above 0xFFFF are measured as U+FFFD because ImWchar may hold only 16 bits. With
    // the atlas at 36, a size of 18 halves the stored advance.
    ImWchar c = codepoint > 0xFFFF ? ImWchar(0xFFFD) : ImWchar(codepoint);
    return font->GetCharAdvance(c) * (size / font->FontSize);
}

float UiFont::MeasureWidth(const FontFace& face, std::string_view utf8, float size) {
    float width = 0;
    for (std::size_t i = 0; i < utf8.size();) width += Advance(face, NextCodepoint(utf8, i), size);
    return width;
}

float UiFont::LineHeight(float size) {
    auto* font = static_cast<ImFont*>(Face(400).handle);
    // ImGui's Descent is negative, so subtracting it adds the depth below the baseline. The
    // regular face stands in for the other weights, so bold text keeps the same line height.
    return (font->Ascent - font->Descent) * (size / font->FontSize);
}

void* UiFont::Atlas() { return &Instance().atlas; }

// The caller must pass an i below s.size(), as the first byte is read unchecked. For E2 82 AC the
// lead byte gives length 3 and value 2, and the next two add six bits each: 0x82, then 0x20AC.
char32_t NextCodepoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + std::size_t(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < length; ++k) {
        unsigned char b = byte(i + std::size_t(k));
        // A broken sequence consumes one byte only, so the byte that broke it is decoded afresh:
        // C3 41 gives U+FFFD and then A.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += std::size_t(length);
    return c;
}

}  // namespace engine
