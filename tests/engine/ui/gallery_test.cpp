/*
 * Builds one large page of controls and checks it at three depths: the tint of single controls,
 * the draw lists built without a window, and the pixels of a headless render. The page is laid out
 * by fixed positions in canvas units, and the pixel checks repeat those numbers, so moving a
 * control in the builder means changing the sample points too. States are forced on the controls
 * and not produced by a pointer, which lets them all show at once. The render is also saved as a
 * PNG, and its test is skipped where no OpenGL context can be made.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "engine/app/frame_composer.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/layout_element.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/ui_draw_builder.hpp"
#include "engine/ui/ui_theme.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using engine::SelectionState;
using engine::UiFactory;
using engine::UiTheme;

namespace {

// Every control in its normal, hovered, pressed and disabled state, a rich-text label with all
// tags, images and a scroll view, on a 540 x 960 canvas drawn at scale 2.
class GalleryTest : public uitest::UiTest {
protected:
    void SetUp() override {
        // Must come first, as it provides the canvas that the lines below change.
        uitest::UiTest::SetUp();
        engine::Screen::SetSize(1080, 1920);
        // With 1080 x 1920 screen pixels a factor of 2 leaves 540 x 960 canvas units, the space
        // that the positions in Build assume.
        canvas->GetComponent<engine::CanvasScaler>()->SetScaleFactor(2);
        Build();
        // The scroll view's rows get their places from layout, so it has to run after everything
        // is built and before anything is drawn or measured.
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(*canvas));
        Harness().Step();  // applies the state tints
    }

    void Build() {
        auto background = UiFactory::CreatePanel("Background", Root(), {0, 0}, UiTheme::Background());
        RectOf(*background).Stretch();
        auto title = UiFactory::CreateLabel("Title", Root(), "<b>Controls</b>  <color=#9AA0B0>normal · hovered · pressed · disabled</color>",
                                            {520, 30}, 20);
        Place(RectOf(*title), 16, 915, 520, 30);
        const char* states[] = {"Normal", "Hovered", "Pressed", "Disabled"};
        float y = 850;
        // Rows start at 850 and go down by 70: 850, 780, 710, 640 and 570. Columns start at 16,
        // 146, 276 and 406, each 120 wide with a gap of 10, so the last ends at 526 of the 540
        // units.
        for (int row = 0; row < 5; ++row, y -= 70) {
            for (int col = 0; col < 4; ++col) {
                std::string name = std::string(states[col]);
                engine::Ref<engine::Selectable> control;
                float x = 16 + float(col) * 130;
                switch (row) {
                    case 0: control = UiFactory::CreateButton("Button " + name, Root(), "Generate", {120, 48}); break;
                    case 1: {
                        auto toggle = UiFactory::CreateToggle("Toggle " + name, Root(), "Like", {120, 48});
                        // Columns 0 and 2 are on, so both looks of the toggle appear on the page,
                        // spread over the different states.
                        toggle->SetIsOnWithoutNotify(col % 2 == 0);
                        control = toggle;
                        break;
                    }
                    case 2: {
                        auto slider = UiFactory::CreateSlider("Slider " + name, Root(), {120, 48});
                        slider->SetValueWithoutNotify(0.3f + 0.15f * float(col));
                        control = slider;
                        break;
                    }
                    case 3: {
                        auto field = UiFactory::CreateInputField("Input " + name, Root(), "Prompt", {120, 48});
                        // Only the hovered field holds text. The other three stay empty and show
                        // their placeholder.
                        if (col == 1) field->SetTextWithoutNotify("Sunset");
                        control = field;
                        break;
                    }
                    case 4: control = UiFactory::CreateDropdown("Dropdown " + name, Root(), {"Newest", "Oldest"}, {120, 48}); break;
                }
                Place(RectOf(*control), x, y, 120, 48);
                // Hovered and pressed are forced, because a single pointer could not hold several
                // controls in these states at once. Disabled needs no override and goes through
                // the ordinary setter.
                if (col == 1) control->OverrideState(SelectionState::Highlighted);
                if (col == 2) control->OverrideState(SelectionState::Pressed);
                if (col == 3) control->SetInteractable(false);
                // Stored row by row, so a control's index is row * 4 + column and the first four
                // are the buttons. The controls built after this loop are not in the list.
                controls.push_back(control);
            }
        }
        auto rich = UiFactory::CreateLabel(
            "Rich", Root(),
            "<font-weight=\"500\">Are you absolutely sure?</font-weight> Plain text, <b>bold</b>, "
            "<color=\"#6991FF\">accent</color>, <color=red>red</color>, <color=\"green\">green</color>, "
            "<font-weight=600>semi-bold</font-weight> and a <link=\"https://docs.example\"><color=#6991FF>link</color></link>. "
            "Long lines wrap at the label's width.",
            {508, 120}, 18);
        Place(RectOf(*rich), 16, 380, 508, 110);

        std::vector<std::uint8_t> pixels(64 * 64 * 4);
        for (int py = 0; py < 64; ++py)
            for (int px = 0; px < 64; ++px) {
                std::uint8_t* p = &pixels[std::size_t(py * 64 + px) * 4];
                // Red grows to the right and green with each row. The largest value is 63 * 4 =
                // 252, so neither wraps around in a byte.
                p[0] = std::uint8_t(px * 4);
                p[1] = std::uint8_t(py * 4);
                p[2] = 200;
                p[3] = 255;
            }
        auto raw = UiFactory::CreateRawImage("Raw Image", Root(), {120, 120});
        raw->SetTexture(engine::Texture2D::FromPixels(64, 64, engine::TextureFormat::RGBA32, std::move(pixels)));
        Place(RectOf(*raw), 16, 240, 120, 120);
        auto pill = UiFactory::CreatePanel("Image", Root(), {120, 48}, UiTheme::Accent(), 24);
        Place(RectOf(*pill), 146, 312, 120, 48);
        auto faded = UiFactory::CreateButton("Faded Button", Root(), "Faded 50%", {120, 48});
        faded->GameObject().AddComponent<engine::CanvasGroup>()->SetAlpha(0.5f);
        Place(RectOf(*faded), 146, 250, 120, 48);

        auto scroll = UiFactory::CreateScrollView("Scroll View", Root(), {250, 200});
        Place(RectOf(*scroll), 276, 160, 250, 200);
        // Eight rows of 48 need at least 384 units in a view 200 high, so the content overflows
        // and the view has something to cut off. The rows are not placed by hand: the content
        // arranges them, using the preferred height set here.
        for (int k = 0; k < 8; ++k) {
            auto item = UiFactory::CreateButton("Row " + std::to_string(k), scroll->Content()->GameObject(),
                                                "World #" + std::to_string(100 + k));
            item->GameObject().AddComponent<engine::LayoutElement>()->SetPreferredHeight(48);
        }
        auto multi = UiFactory::CreateInputField("Multi Line", Root(), "Negative text", {250, 120},
                                                 engine::LineType::MultiLineNewline);
        multi->SetTextWithoutNotify("blurry, low quality,\nwatermark");
        Place(RectOf(*multi), 16, 40, 250, 120);
    }

    std::vector<engine::Ref<engine::Selectable>> controls;
};

TEST_F(GalleryTest, StatesTintTheirTargets) {
    // Columns of one row: normal, hovered, pressed, disabled.
    auto tint = [&](int index) { return controls[std::size_t(index)]->TargetGraphic()->Tint(); };
    // A default colour block is the reference, which holds only as long as the builder leaves the
    // buttons' own colours at their defaults.
    EXPECT_EQ(tint(0), engine::ColorBlock{}.normal);
    EXPECT_EQ(tint(1), engine::ColorBlock{}.highlighted);
    EXPECT_EQ(tint(2), engine::ColorBlock{}.pressed);
    EXPECT_EQ(tint(3), engine::ColorBlock{}.disabled);
}

TEST_F(GalleryTest, BuildsDrawListsWithoutAWindow) {
    engine::UiDrawBuilder builder;
    auto stats = builder.Build();
    EXPECT_EQ(stats.drawLists, 1);
    // A loose lower bound, so changes to the page do not break it while an almost empty build
    // still does.
    EXPECT_GT(stats.vertices, 1000);
    EXPECT_EQ(builder.Textures().size(), 1u);  // the raw image's
}

TEST_F(GalleryTest, RendersHeadlessToPng) {
    // Declared outside the try block so that it lives on after it. Only a runtime error counts as
    // a missing context and skips; any other exception fails the test.
    std::unique_ptr<engine::FrameComposer> composer;
    try {
        composer = engine::FrameComposer::Headless(1080, 1920);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no headless OpenGL context: " << error.what();
    }
    composer->Compose();
    auto pixels = composer->ReadPixels();
    auto png = engine::EncodePng(pixels.data(), 1080, 1920, 4);
    std::string path = std::string(VELLACOR_BINARY_DIR) + "/ui_gallery.png";
    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    // The temporary stream closes at the end of this statement, which flushes the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    // Sample the middle of a button's left edge area in each state (screen pixels, top row first).
    auto at = [&](float canvasX, float canvasY) {
        // Canvas y grows upwards but the rows come from the top, so y is turned over after
        // scaling. For the normal button's sample at 22, 874 this gives column 44 and row 1919 -
        // 1748 = 171.
        int px = int(canvasX * 2), py = 1920 - 1 - int(canvasY * 2);
        const std::uint8_t* p = &pixels[std::size_t(py * 1080 + px) * 4];
        // The sum of the three colour channels, 0 to 765, serves as brightness. Alpha is left out.
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    // Six units in from the left edge and 24 up, half the button's height. The background sample
    // at 5, 5 lies below and to the left of everything placed on the page.
    int normal = at(16 + 6, 850 + 24), hovered = at(146 + 6, 850 + 24), pressed = at(276 + 6, 850 + 24),
        disabled = at(406 + 6, 850 + 24), background = at(5, 5);
    EXPECT_GT(hovered, normal);
    EXPECT_LT(pressed, normal);
    EXPECT_LT(disabled, normal);
    EXPECT_NE(normal, background);
    // Text was drawn: the title row holds bright pixels.
    int brightest = 0;
    // Runs along 930, the middle of the title's box, which spans 915 to 945. One unit is two
    // screen pixels, so every second pixel is looked at, and one bright hit is enough.
    for (int x = 16; x < 200; ++x) brightest = std::max(brightest, at(float(x), 930));
    EXPECT_GT(brightest, 500);
}

}  // namespace
