// The title bar: the history button at the left, the model version selector in the middle and
// the view button at the right, each on a translucent pill so that it reads over any sky.

#include "engine/ui/ui_theme.hpp"
#include "sdk/ui/detail/screen_builder_kit.hpp"
#include "sdk/ui/detail/screen_panels.hpp"

namespace vellacor::screen_panels {

using namespace screen_kit;
using engine::UiTheme;

namespace {

constexpr engine::Color kGlass{0.102f, 0.114f, 0.141f, 0.88f};

void Spacer(engine::GameObject& parent) {
    auto spacer = Block("Spacer", parent, kSmallTouch);
    Size(spacer->GameObject(), 0, kSmallTouch, 1);
}

// One segment of the selector: the button offering the model, and the mark shown in its place
// while that model is the active one.
void Segment(engine::GameObject& selector, const std::string& model, const std::string& caption,
             engine::Ref<engine::Button>& button, engine::Ref<engine::GameObject>& selected) {
    button = FlatButton(model + "Button", selector, caption, 76, kSmallTouch, UiTheme::TextMuted(), 14);
    auto mark = Block(model + "Selected", selector, kSmallTouch);
    Size(mark->GameObject(), 76, kSmallTouch);
    auto pill = Fill("Pill", mark->GameObject(), 3, 4, 3, 4);
    Paint(pill->GameObject(), UiTheme::AccentMuted(), 16);
    Caption(Fill("Text", mark->GameObject())->GameObject(), caption, 14, 700, UiTheme::Text());
    selected = engine::RefTo(mark->GameObject());
}

}  // namespace

engine::Ref<engine::RectTransform> BuildTitleBar(engine::GameObject& root, Layout& ui) {
    auto bar = Block("TitleBar", root, 64);
    // Fits the narrowest phone (320 points): 80 + 160 + 44, the gaps and the margins.
    Row(bar->GameObject(), 4, {8, 8, 12, 8});

    auto history = PillButton("HistoryButton", bar->GameObject(), "History", 80, kSmallTouch, kGlass, UiTheme::Text());
    ui._historyButton = history;
    Spacer(bar->GameObject());

    auto selector = Block("VersionSelector", bar->GameObject(), kSmallTouch);
    Size(selector->GameObject(), 160, kSmallTouch);
    Paint(selector->GameObject(), kGlass, 22);
    Row(selector->GameObject(), 0, {4, 4, 0, 0});
    Segment(selector->GameObject(), "Model2", "Model 2", ui._model2Button, ui._model2Selected);
    Segment(selector->GameObject(), "Model3", "Model 3", ui._model3Button, ui._model3Selected);
    ui._versionSelector = engine::RefTo(selector->GameObject());

    Spacer(bar->GameObject());
    auto view = PillButton("ViewButton", bar->GameObject(), "\xE2\x80\xA6", kSmallTouch, kSmallTouch, kGlass,
                           UiTheme::Text());  // "…"
    ui._viewButton = engine::RefTo(view->GameObject());
    return bar;
}

}  // namespace vellacor::screen_panels
