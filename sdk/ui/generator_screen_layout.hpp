#pragma once
// Places the generator screen's panels for the shape of the window, again whenever it changes:
// on a tall screen (a phone upright) the title bar runs along the top and the prompt sheet along
// the bottom, the sky between them; on a wide screen the sheet floats at the left under the title
// bar, the sky beside it. Either way the sheet is as high as its content where the window allows,
// and scrolls it where not. The style picker's card and its preview follow the same split: stacked
// on a tall screen, side by side on a wide one. Dialog cards stay centred and narrower than the
// screen.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor {

class GeneratorScreenLayout : public engine::Component {
public:
    struct Parts {
        engine::Ref<engine::RectTransform> titleBar;
        engine::Ref<engine::RectTransform> sheet;
        engine::Ref<engine::RectTransform> sheetContent;  // scrolls inside the sheet when it is higher
        engine::Ref<engine::RectTransform> pickerCard;
        engine::Ref<engine::RectTransform> previewPanel;
        std::vector<engine::Ref<engine::RectTransform>> dialogs;
    };
    void SetParts(Parts parts) { _parts = std::move(parts); }

    // Tall: the canvas is higher than it is wide.
    bool IsTall() const;
    // Places every part for the current canvas size.
    void Apply();

    static constexpr float TitleBarHeight = 64;
    static constexpr float WideSheetWidth = 420;
    static constexpr float WidePickerWidth = 440;
    static constexpr float WidePreviewWidth = 400;
    static constexpr float DialogWidth = 360;
    // The height kept for the preview above the picker card on a tall screen of `width`.
    static float TallPreviewRoom(float width);
    // The preview panel's height at a width: the picture at 2:1 and two lines of description.
    static float PreviewHeight(float panelWidth);

protected:
    void Awake() override { Apply(); }
    void Update() override;
    void OnDestroy() override { _parts = Parts{}; }

private:
    // The sheet as high as its content, or as the room under the title bar when that is less.
    float SheetHeight(const engine::Rect& area) const;

    Parts _parts;
    float _width = -1, _height = -1;
};

}  // namespace vellacor
