#pragma once
// Internal to the generator screen's builders: the small vocabulary they build panels from, in
// the toolkit's dark theme (rows and columns, fixed sizes, labels, pills, switches and chips).
// Sizes are canvas units (points); every control is at least the theme's touch target high.

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/layout_element.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_theme.hpp"
#include "sdk/ui/multi_toggle.hpp"

namespace vellacor::screen_kit {

using engine::Ref;

inline constexpr float kTouch = 48;       // control height
inline constexpr float kSmallTouch = 44;  // compact controls (tabs, chips)
inline constexpr float kGap = 10;
inline constexpr float kMargin = 16;

// An empty UI object filling its parent (insets in canvas units: left, bottom, right, top).
Ref<engine::RectTransform> Fill(const std::string& name, engine::GameObject& parent, float left = 0, float bottom = 0,
                                float right = 0, float top = 0);
// An empty UI object `height` high (its width set by the layout above it).
Ref<engine::RectTransform> Block(const std::string& name, engine::GameObject& parent, float height);
Ref<engine::VerticalLayoutGroup> Column(engine::GameObject& object, float spacing, engine::Padding padding = {},
                                        bool controlHeight = true);
Ref<engine::HorizontalLayoutGroup> Row(engine::GameObject& object, float spacing, engine::Padding padding = {});
// Preferred (and for a flexible width, flexible) sizes for the layout group above; -1 leaves one out.
engine::LayoutElement& Size(engine::GameObject& object, float width, float height, float flexibleWidth = -1);
Ref<engine::Image> Paint(engine::GameObject& object, const engine::Color& color, float radius = 0);
Ref<engine::Label> Text(const std::string& name, engine::GameObject& parent, const std::string& text, float size,
                        int weight, const engine::Color& color,
                        engine::TextAlignment alignment = engine::TextAlignment::Left);
// A label filling `object` (a button's caption).
Ref<engine::Label> Caption(engine::GameObject& object, const std::string& text, float size, int weight,
                           const engine::Color& color, engine::TextAlignment alignment = engine::TextAlignment::Center);
// A rounded button with a centred caption (child "Text"), `width` wide (-1: flexible).
Ref<engine::Button> PillButton(const std::string& name, engine::GameObject& parent, const std::string& caption,
                               float width, float height, const engine::Color& fill, const engine::Color& text,
                               int weight = 600);
// A text-only button (tabs, title-bar actions).
Ref<engine::Button> FlatButton(const std::string& name, engine::GameObject& parent, const std::string& caption,
                               float width, float height, const engine::Color& text, float fontSize = 15);
// A switch with a caption on its left: a pill track with the knob on the right and the accent
// colour while on ("On" objects), a grey track with the knob on the left while off.
Ref<MultiToggle> Switch(const std::string& name, engine::GameObject& parent, const std::string& caption, float width);
// A chip of a radio group: accent while on, outlined while off.
Ref<MultiToggle> Chip(const std::string& name, engine::GameObject& parent, const std::string& caption);
// A small badge ("NEW", "PRO", ...).
Ref<engine::RectTransform> Badge(const std::string& name, engine::GameObject& parent, const std::string& text,
                                 const engine::Color& color);

}  // namespace vellacor::screen_kit
