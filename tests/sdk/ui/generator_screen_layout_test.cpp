// The screen's layout on the window shapes it must serve, and across a resize: every control a
// finger can reach is at least 44 points on each side and lies on the screen, and the panels do
// not run off it or into each other.

#include "engine/ui/canvas.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "tests/sdk/ui/screen_fixture.hpp"

namespace screentest {
namespace {

class ScreenLayoutTest : public ScreenTest {
protected:
    engine::Rect RectOf(std::string_view name) const {
        return Get(name).GetComponent<engine::RectTransform>()->ScreenRect();
    }
    static bool Inside(const engine::Rect& inner, const engine::Rect& outer) {
        const float slack = 0.5f;
        return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
               inner.x + inner.width <= outer.x + outer.width + slack &&
               inner.y + inner.height <= outer.y + outer.height + slack;
    }
    static bool Overlap(const engine::Rect& a, const engine::Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }
};

TEST_F(ScreenLayoutTest, ControlsAreBigEnoughAndOnScreenInEveryShape) {
    StartService();
    BuildReady();
    generator->SetSelectedStyle(StyleWithId(123));
    struct Shape {
        const char* name;
        int width, height;
        float dpi;
    } shapes[] = {
        {"desktop window", 1280, 720, 96},
        {"phone upright", 1080, 1920, 288},
        {"small window", 800, 600, 0},
        {"narrow phone", 640, 1136, 192},
        {"phone on its side", 1920, 1080, 288},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        engine::Screen::SetSize(shape.width, shape.height);
        engine::Screen::SetDpi(shape.dpi);
        harness->Step(70);  // the density is read again every second
        float scale = screen.canvas->ScaleFactor();
        EXPECT_NEAR(scale, shape.dpi < 1 ? 1.0f : shape.dpi / 96.0f, 1e-4f);
        engine::Rect screenRect(0, 0, float(shape.width), float(shape.height));

        int checked = 0;
        engine::Rect sheet = RectOf("BottomSection");
        for (const auto& control : screen.canvas->GameObject().GetComponentsInChildren<engine::Selectable>()) {
            const auto& object = control->GameObject();
            std::string path = engine::ScriptUi::PathOf(object);
            engine::Rect rect = object.GetComponent<engine::RectTransform>()->ScreenRect();
            EXPECT_GE(rect.height / scale, 43.99f) << path;
            EXPECT_GE(rect.width / scale, 43.99f) << path;
            // What the sheet scrolls may lie beyond its edge; the rest is on the screen.
            bool scrolled = path.find("/SheetContent/") != std::string::npos;
            if (!scrolled) {
                EXPECT_TRUE(Inside(rect, screenRect)) << path;
            }
            ++checked;
        }
        // The sheet scrolls what does not fit: its last control comes into view at the bottom.
        auto scroll = Get("BottomSection").GetComponent<engine::ScrollRect>();
        scroll->SetVerticalNormalizedPosition(0);
        harness->Step();
        EXPECT_TRUE(Inside(RectOf("GenerateButton"), RectOf("BottomSection")));
        scroll->SetVerticalNormalizedPosition(1);
        harness->Step();
        EXPECT_TRUE(Inside(RectOf("ModeTabs"), RectOf("BottomSection")));
        EXPECT_GT(checked, 10);
        EXPECT_TRUE(Inside(RectOf("BottomSection"), screenRect));
        EXPECT_TRUE(Inside(RectOf("TitleBar"), screenRect));
        EXPECT_FALSE(Overlap(RectOf("TitleBar"), RectOf("BottomSection")));
        EXPECT_FALSE(Overlap(RectOf("HistoryButton"), RectOf("VersionSelector")));
        EXPECT_FALSE(Overlap(RectOf("VersionSelector"), RectOf("ViewButton")));
        // The sky shows beside or above the sheet.
        EXPECT_LT(sheet.width * sheet.height, 0.8f * screenRect.width * screenRect.height);
    }
}

TEST_F(ScreenLayoutTest, ThePickerCardAndItsPreviewShareTheScreenWithoutOverlapping) {
    StartService();
    BuildReady();
    Click("StyleButton");
    auto picker = manager->GetLayout()._stylePickerPanel;
    auto preview = picker->GetLayout().previewPanelRoot;
    preview->SetActive(true);
    for (auto [width, height, dpi] : {std::tuple{1280, 720, 96.0f}, std::tuple{1080, 1920, 288.0f}}) {
        engine::Screen::SetSize(width, height);
        engine::Screen::SetDpi(dpi);
        harness->Step(70);
        engine::Rect screenRect(0, 0, float(width), float(height));
        engine::Rect card = RectOf("StylePickerPanel/Card");
        engine::Rect previewRect = preview->GetComponent<engine::RectTransform>()->ScreenRect();
        EXPECT_TRUE(Inside(card, screenRect)) << width;
        EXPECT_TRUE(Inside(previewRect, screenRect)) << width;
        EXPECT_FALSE(Overlap(card, previewRect)) << width << " card " << card.x << "," << card.y << " " << card.width << "x"
                                                 << card.height << " preview " << previewRect.x << "," << previewRect.y
                                                 << " " << previewRect.width << "x" << previewRect.height;
        EXPECT_GT(card.height, 0.4f * float(height)) << width;
    }
}

}  // namespace
}  // namespace screentest
