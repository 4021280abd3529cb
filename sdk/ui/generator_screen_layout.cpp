#include "sdk/ui/generator_screen_layout.hpp"

#include <algorithm>

#include "engine/ui/canvas.hpp"

namespace vellacor {
namespace {

void Place(engine::RectTransform& rect, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
           glm::vec2 size) {
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetPivot(pivot);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
}

}  // namespace

float GeneratorScreenLayout::TallPreviewRoom(float width) {
    // A 2:1 picture inside the panel's padding, and two lines of description.
    return (width - 2 * 16 - 24) * 0.5f + 12 + 10 + 40 + 14;
}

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
    if (area.width != _width || area.height != _height) Apply();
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
            Place(*_parts.sheet, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, _parts.sheet->SizeDelta().y});
        } else {
            float width = std::min(WideSheetWidth, area.width - 2 * margin);
            Place(*_parts.sheet, {0, 1}, {0, 1}, {0, 1}, {margin, -TitleBarHeight}, {width, _parts.sheet->SizeDelta().y});
        }
    }
    if (_parts.pickerCard) {
        if (tall) {
            // The preview's room is kept whether it shows or not: a hover that shows or hides it
            // must not move the rows under the pointer.
            float top = margin + (_parts.previewPanel ? TallPreviewRoom(area.width) + margin : 0);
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
            Place(*_parts.previewPanel, {0, 1}, {1, 1}, {0.5f, 1}, {0, -margin}, {-2 * margin, _parts.previewPanel->SizeDelta().y});
        } else {
            float left = margin + std::min(WidePickerWidth, area.width - 2 * margin) + margin;
            float width = std::max(0.0f, std::min(WidePreviewWidth, area.width - left - margin));
            Place(*_parts.previewPanel, {0, 1}, {0, 1}, {0, 1}, {left, -margin}, {width, _parts.previewPanel->SizeDelta().y});
        }
    }
    for (const auto& dialog : _parts.dialogs) {
        if (!dialog) continue;
        float width = std::min(DialogWidth, area.width - 2 * margin);
        Place(*dialog, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {width, dialog->SizeDelta().y});
    }
}

}  // namespace vellacor
