/*
 * Paints house advertisements and serves them over HTTP. A creative request picks an ad by a
 * running counter and answers with the address of its picture; the request for that address goes
 * through Picture, which on a miss has PaintHouseAd draw text over a painted backdrop and encodes
 * the result as PNG. Handlers may run on several threads: the counter is atomic, the picture cache
 * is guarded by the mutex, and the list of ads is filled in the constructor and then only read.
 */
#include "service/house_ads.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/io/image_codec.hpp"
#include "service/panorama_painter.hpp"

namespace service {
namespace {

// A 5 x 7 pixel font for the headlines: upper-case letters, digits and a little punctuation.
// Each glyph is seven rows of five bits, the leftmost pixel in the highest bit.
using Glyph = std::array<std::uint8_t, 7>;

// Lower-case letters share the upper-case glyphs. The result points into a static table, so it
// stays valid, and is null for a character the font lacks.
const Glyph* GlyphOf(char c) {
    static const std::map<char, Glyph> font = {
        {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
        {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
        {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
        {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
        {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
        {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
        {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
        {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
        {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
        {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
        {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
        {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
        {'.', {0, 0, 0, 0, 0, 12, 12}},      {'!', {4, 4, 4, 4, 4, 0, 4}},        {'-', {0, 0, 0, 14, 0, 0, 0}},
        {'\'', {4, 4, 8, 0, 0, 0, 0}},       {',', {0, 0, 0, 0, 12, 4, 8}},       {' ', {0, 0, 0, 0, 0, 0, 0}},
    };
    auto found = font.find(char(std::toupper(static_cast<unsigned char>(c))));
    return found == font.end() ? nullptr : &found->second;
}

// An RGB picture, top row first, with the few drawing operations the ads need. Colours and alpha
// run from 0 to 1, while the stored channels run from 0 to 255.
struct Canvas {
    int width, height;
    std::vector<std::uint8_t> rgb;

    // Pixels outside the canvas are ignored, so shapes and text may run over an edge without
    // clipping of their own. Black at alpha 0.25 over a channel of 200 gives 150.
    void Blend(int x, int y, std::array<float, 3> colour, float alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        auto* p = &rgb[(std::size_t(y) * width + x) * 3];
        for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::lround(p[c] * (1 - alpha) + colour[c] * 255 * alpha));
    }
    void Fill(int x0, int y0, int w, int h, std::array<float, 3> colour, float alpha) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) Blend(x, y, colour, alpha);
    }
    // A rectangle with rounded ends of radius h / 2.
    void Pill(int x0, int y0, int w, int h, std::array<float, 3> colour) {
        const float r = h / 2.0f;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                // cx is the nearest point on the pill's middle line, whose ends lie r inside the
                // rectangle, so d is the distance from that line and the ends come out round. The
                // clamp needs w to be at least h, or its bounds would cross.
                const float cx = std::clamp(float(x) + 0.5f, x0 + r, x0 + w - r);
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - (y0 + r));
                // The half pixel added here softens the rim: a pixel centre exactly r away from
                // the middle line gets half the colour.
                Blend(x, y, colour, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
            }
        }
    }
};

// A character takes five font pixels plus one of spacing, and the spacing after the last one is
// dropped: TRY IT at scale 3 is 6 * 18 - 3 = 105 pixels wide.
int TextWidth(const std::string& text, int scale) { return int(text.size()) * 6 * scale - scale; }

void DrawText(Canvas& canvas, const std::string& text, int x, int y, int scale, std::array<float, 3> colour,
              bool shadow) {
    // The whole shadow is drawn before any of the text, so the shadow of one letter can't darken
    // the letter before it. Without a shadow only the second pass runs.
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const int offset = pass == 0 ? std::max(1, scale / 2) : 0;
        const auto tint = pass == 0 ? std::array<float, 3>{0, 0, 0} : colour;
        const float alpha = pass == 0 ? 0.55f : 1.0f;
        int penX = x;
        for (char c : text) {
            if (const Glyph* glyph = GlyphOf(c)) {
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if ((*glyph)[row] & (16 >> col))
                            canvas.Fill(penX + col * scale + offset, y + row * scale + offset, scale, scale, tint, alpha);
            }
            // The pen also moves on for a character without a glyph, which leaves a gap and keeps
            // the drawn text in step with TextWidth.
            penX += 6 * scale;
        }
    }
}

// A window of a painted panorama around the horizon, scaled to width x height.
Canvas Backdrop(const HouseAds::Ad& ad, int width, int height, float horizonAt) {
    const int panoramaWidth = std::max(1024, width * 2);
    const int panoramaHeight = panoramaWidth / 2;
    PanoramaPainter painter(SceneRecipe::FromText(ad.prompt, "", StyleLook{}), 7);
    const auto panorama = painter.PaintRgb8(panoramaWidth);
    // The window spans a quarter of the way round, centred on the middle of the panorama.
    const float windowWidth = panoramaWidth / 4.0f;
    // The window has the proportions of the target, so nothing is stretched. A 640 x 100 banner
    // uses a 1280 x 640 panorama and a window of 320 x 50 pixels.
    const float windowHeight = windowWidth * height / width;
    // Places the panorama's middle row, the horizon, at the fraction horizonAt down the picture:
    // for the banner 320 - 50 * 0.75 = 282.5. The clamp keeps the window inside the panorama and
    // needs a height of at most twice the width, or its upper bound would fall below zero.
    const float top = std::clamp(panoramaHeight / 2.0f - windowHeight * horizonAt, 0.0f,
                                 float(panoramaHeight) - windowHeight);
    const float left = panoramaWidth / 2.0f - windowWidth / 2;
    Canvas canvas{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        // Nearest-pixel sampling at the centre of each target pixel; the clamp protects against
        // rounding at the last row.
        const int sy = std::clamp(int(top + (y + 0.5f) * windowHeight / height), 0, panoramaHeight - 1);
        for (int x = 0; x < width; ++x) {
            const int sx = std::clamp(int(left + (x + 0.5f) * windowWidth / width), 0, panoramaWidth - 1);
            std::copy_n(&panorama[(std::size_t(sy) * panoramaWidth + sx) * 3], 3, &canvas.rgb[(std::size_t(y) * width + x) * 3]);
        }
    }
    return canvas;
}

}  // namespace

// Chooses between two layouts by shape: 640 x 100 is a banner because 640 > 300, while 1200 x 800
// gets the full-screen layout. Sizes and positions derive mostly from one integer text scale, so
// the parts keep their proportions in other picture sizes.
std::vector<std::uint8_t> PaintHouseAd(const HouseAds::Ad& ad, int width, int height) {
    const bool banner = width > 3 * height;
    Canvas canvas = Backdrop(ad, width, height, banner ? 0.75f : 0.6f);
    const std::array<float, 3> white{1, 1, 1}, ink{0.08f, 0.09f, 0.12f}, accent{0.98f, 0.78f, 0.18f};
    if (banner) {
        // Headline on the left, a call to action on the right.
        const int scale = std::max(2, height / 32);
        canvas.Fill(0, 0, width, height, {0, 0, 0}, 0.25f);
        const int lineHeight = 7 * scale;
        DrawText(canvas, ad.headline, 72, height / 2 - lineHeight - scale, scale, white, true);
        // At a height of 100 the scale is 3, so the button is 105 + 24 = 129 by 33 pixels and
        // starts at x = 640 - 129 - 16 = 495.
        const int buttonW = TextWidth("TRY IT", scale) + 8 * scale, buttonH = 11 * scale;
        const int bx = width - buttonW - 16, by = (height - buttonH) / 2;
        // The second line in smaller letters, as small as it must be to end before the button.
        int small = std::max(1, scale - 1);
        while (small > 1 && 72 + TextWidth(ad.subline, small) > bx - 8) --small;
        DrawText(canvas, ad.subline, 72, height / 2 + scale * 2, small, white, true);
        canvas.Pill(bx, by, buttonW, buttonH, accent);
        DrawText(canvas, "TRY IT", bx + 4 * scale, by + 2 * scale, scale, ink, false);
    } else {
        // At 1200 x 800 the scale is 8: the darkened part starts at y = 500, the headline at 524
        // and the second line at 604. The minimum of 3 also keeps scale / 2 from reaching zero.
        const int scale = std::max(3, width / 150);
        canvas.Fill(0, height * 5 / 8, width, height * 3 / 8, {0, 0, 0}, 0.35f);
        DrawText(canvas, "VELLACOR", (width - TextWidth("VELLACOR", scale / 2)) / 2, height / 12, scale / 2, white, true);
        DrawText(canvas, ad.headline, (width - TextWidth(ad.headline, scale)) / 2, height * 5 / 8 + 3 * scale, scale,
                 white, true);
        const int small = std::max(2, scale / 2);
        DrawText(canvas, ad.subline, (width - TextWidth(ad.subline, small)) / 2, height * 5 / 8 + 13 * scale, small,
                 white, true);
        const int buttonW = TextWidth("TRY IT NOW", small) + 10 * small, buttonH = 12 * small;
        const int bx = (width - buttonW) / 2, by = height - buttonH - 4 * small;
        canvas.Pill(bx, by, buttonW, buttonH, accent);
        DrawText(canvas, "TRY IT NOW", bx + 5 * small, by + 5 * small / 2 + 1, small, ink, false);
    }
    // A member of a local object is not moved implicitly on return, so without std::move the
    // pixels would be copied.
    return std::move(canvas.rgb);
}

HouseAds::HouseAds() {
    // Click-throughs go to the project's own pages (a reserved example domain: nothing real).
    ads_ = {
        {"sunset-coast", "sunset over the ocean with mountains", "PAINT YOUR OWN SKY", "WORLDS FROM A FEW WORDS",
         "https://vellacor.example/worlds/sunset-coast"},
        {"night-city", "city at night with stars", "DRIVE UNDER ANY SKY", "CITY NIGHTS AND DESERT NOONS",
         "https://vellacor.example/worlds/night-city"},
        {"snow-forest", "snow forest with mountains", "A NEW WORLD EVERY DAY", "SNOW, FORESTS, OCEANS AND MORE",
         "https://vellacor.example/worlds/snow-forest"},
    };
}

std::vector<std::uint8_t> HouseAds::Picture(const std::string& id, const std::string& format) {
    const auto ad = std::find_if(ads_.begin(), ads_.end(), [&](const Ad& a) { return a.id == id; });
    // Checked before the cache is touched, because operator[] below would add an entry for every
    // unknown name asked for.
    if (ad == ads_.end() || (format != "banner" && format != "interstitial")) return {};
    const std::string key = id + "-" + format;
    // Held while painting, so simultaneous first requests for a picture paint it once; requests
    // for other pictures wait as well. The bytes are returned as a copy, which the caller can use
    // after the lock is released.
    std::lock_guard lock(mutex_);
    auto& png = pictures_[key];
    // An empty entry means not painted yet. If painting throws, the entry stays empty and the next
    // request tries again.
    if (png.empty()) {
        const bool banner = format == "banner";
        const int w = banner ? kBannerWidth : kInterstitialWidth, h = banner ? kBannerHeight : kInterstitialHeight;
        const auto rgb = PaintHouseAd(*ad, w, h);
        png = engine::EncodePng(rgb.data(), w, h, 3);
    }
    return png;
}

// The handlers run after this method has returned, so they hold their own copy of the error
// helper. They also keep this pointer, so the object must live as long as the server can call
// them.
void HouseAds::Register(httplib::Server& server) {
    auto error = [](httplib::Response& res, int status, const std::string& message) {
        res.status = status;
        res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
    };
    server.Get("/ads/v1/creative", [this, error](const httplib::Request& req, httplib::Response& res) {
        const std::string unit = req.get_param_value("unit");
        const std::string format = req.get_param_value("format");
        if (unit.empty()) return error(res, 400, "\"unit\" (the ad unit identifier) is required");
        if (format != "banner" && format != "interstitial") {
            return error(res, 400, "\"format\" must be banner or interstitial");
        }
        // The counts 0, 1, 2, 3 give the first, second, third and again the first ad. The
        // increment is atomic, so simultaneous requests draw different counts.
        const Ad& ad = ads_[next_++ % ads_.size()];
        res.status = 200;
        res.set_content(nlohmann::json{{"id", ad.id},
                                       {"format", format},
                                       {"image_url", "/ads/v1/images/" + ad.id + "-" + format + ".png"},
                                       {"click_url", ad.clickUrl}}
                            .dump(),
                        "application/json");
    });
    // The first group also accepts hyphens, yet the match must end in a format:
    // night-city-banner.png splits into night-city and banner. An ad id may therefore hold only
    // lower-case letters, digits and hyphens.
    server.Get(R"(/ads/v1/images/([a-z0-9-]+)-(banner|interstitial)\.png)",
               [this, error](const httplib::Request& req, httplib::Response& res) {
                   auto png = Picture(req.matches[1], req.matches[2]);
                   if (png.empty()) return error(res, 404, "No such ad picture");
                   res.status = 200;
                   res.set_header("Cache-Control", "max-age=86400");
                   res.set_content(std::string(png.begin(), png.end()), "image/png");
               });
}

}  // namespace service
