/*
 * Computes anchors, sizes and offsets for the screen's panels from the root canvas's rectangle.
 * Apply places everything and records the size it worked with; Update compares that size each time
 * and calls Apply again when it differs. Between resizes Update corrects only the sheet's height,
 * because the content can grow or shrink while the window stays the same. Parts that are not set
 * are skipped, so the same component serves the full screen and a lone picker.
 */
#include "sdk/ui/generator_screen_layout.hpp"

#include <algorithm>

#include "engine/ui/canvas.hpp"

namespace vellacor {
namespace {

// Where the two anchors differ on an axis, `size` is added to the span between them: 0 fills the
// span and -32 leaves 32 units free. Where they coincide it is the plain size.
void Place(engine::RectTransform& rect, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
           glm::vec2 size) {
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetPivot(pivot);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
}

}  // namespace

// The fixed parts add up to 76, so a panel 400 wide gets 376 / 2 + 76 = 264.
float GeneratorScreenLayout::PreviewHeight(float panelWidth) {
    // A 2:1 picture inside the panel's padding, and two lines of description.
    return (panelWidth - 24) * 0.5f + 12 + 10 + 40 + 14;
}

// The 16 is the same side margin as in Apply and must change with it, or the card and the preview
// overlap or drift apart. A width of 390 gives PreviewHeight(358) = 167 + 76 = 243.
float GeneratorScreenLayout::TallPreviewRoom(float width) { return PreviewHeight(width - 2 * 16); }

// A square canvas counts as wide, and so does a missing one.
bool GeneratorScreenLayout::IsTall() const {
    auto* rect = GetComponent<engine::RectTransform>().Get();
    engine::Canvas* canvas = rect ? rect->RootCanvas() : nullptr;
    if (!canvas) return false;
    engine::Rect area = canvas->CanvasRect();
    return area.height > area.width;
}

void GeneratorScreenLayout::Update() {
    auto* rect = GetComponent<engine::RectTransform>().Get();
    engine::Canvas* canvas = rect ? rect->RootCanvas() : nullptr;
    if (!canvas) return;
    engine::Rect area = canvas->CanvasRect();
    // The recorded size starts at -1 by -1 and stays so while no canvas is found, so placement is
    // tried again until there is one.
    if (area.width != _width || area.height != _height) {
        Apply();
    } else if (_parts.sheet) {
        float height = SheetHeight(area);
        // Written only when the height differs, which leaves the transform alone in frames where
        // nothing changed.
        if (_parts.sheet->SizeDelta().y != height) _parts.sheet->SetSizeDelta({_parts.sheet->SizeDelta().x, height});
    }
}

// Callers check that the sheet is set, since it is read here when there is no content part. On a
// wide 1280 by 720 canvas the room is 720 - 64 - 16 = 640, so content 900 high gives 640 and
// content 500 high gives 500. A window lower than the title bar gives 0, not a negative height.
float GeneratorScreenLayout::SheetHeight(const engine::Rect& area) const {
    float wanted = _parts.sheetContent ? _parts.sheetContent->SizeDelta().y : _parts.sheet->SizeDelta().y;
    float room = area.height - TitleBarHeight - (area.height > area.width ? 0.0f : 16.0f);
    return std::max(0.0f, std::min(wanted, room));
}

void GeneratorScreenLayout::Apply() {
    auto* rect = GetComponent<engine::RectTransform>().Get();
    engine::Canvas* canvas = rect ? rect->RootCanvas() : nullptr;
    if (!canvas) return;
    engine::Rect area = canvas->CanvasRect();
    _width = area.width;
    _height = area.height;
    const bool tall = area.height > area.width;
    const float margin = 16;

    if (_parts.titleBar) Place(*_parts.titleBar, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, TitleBarHeight});
    if (_parts.sheet) {
        if (tall) {
            Place(*_parts.sheet, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, SheetHeight(area)});
        } else {
            float width = std::min(WideSheetWidth, area.width - 2 * margin);
            Place(*_parts.sheet, {0, 1}, {0, 1}, {0, 1}, {margin, -TitleBarHeight}, {width, SheetHeight(area)});
        }
    }
    if (_parts.pickerCard) {
        if (tall) {
            // The preview's room is kept whether it shows or not: a hover that shows or hides it
            // must not move the rows under the pointer.
            float top = margin + (_parts.previewPanel ? TallPreviewRoom(area.width) + margin : 0);
            // The anchors span the whole parent, so the offsets act as insets. With a preview on a
            // canvas 390 wide, `top` is 16 + 243 + 16 = 275.
            _parts.pickerCard->SetAnchors({0, 0}, {1, 1});
            _parts.pickerCard->SetPivot({0.5f, 0.5f});
            _parts.pickerCard->SetOffsetMin({margin, margin});
            _parts.pickerCard->SetOffsetMax({-margin, -top});
        } else {
            float width = std::min(WidePickerWidth, area.width - 2 * margin);
            Place(*_parts.pickerCard, {0, 0}, {0, 1}, {0, 0.5f}, {margin, 0}, {width, -2 * margin});
        }
    }
    if (_parts.previewPanel) {
        if (tall) {
            Place(*_parts.previewPanel, {0, 1}, {1, 1}, {0.5f, 1}, {0, -margin}, {-2 * margin, PreviewHeight(area.width - 2 * margin)});
        } else {
            // The preview starts right of the card and takes what is left, up to its full width.
            // At 800 wide, `left` is 16 + 440 + 16 = 472 and the width 800 - 472 - 16 = 312; at
            // 480 the remainder is -8 and becomes 0.
            float left = margin + std::min(WidePickerWidth, area.width - 2 * margin) + margin;
            float width = std::max(0.0f, std::min(WidePreviewWidth, area.width - left - margin));
            Place(*_parts.previewPanel, {0, 1}, {0, 1}, {0, 1}, {left, -margin}, {width, PreviewHeight(width)});
        }
    }
    for (const auto& dialog : _parts.dialogs) {
        if (!dialog) continue;
        // Only the width follows the canvas; each dialog keeps the height it already has.
        float width = std::min(DialogWidth, area.width - 2 * margin);
        Place(*dialog, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {width, dialog->SizeDelta().y});
    }
}

}  // namespace vellacor
