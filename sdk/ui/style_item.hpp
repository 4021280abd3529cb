#pragma once
// One row of the style picker: the style's name, its badges (new, premium, experimental, model
// 3), a chevron on family rows and a selection mark. The row's label turns white while the
// pointer is over the row and takes back the colour it had when the row was made.
//
// Members named `_field` are the row's layout settings, wired by the template that makes it.

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/label.hpp"
#include "sdk/skybox/skybox_style.hpp"
#include "sdk/ui/hoverable.hpp"

namespace vellacor {

class StyleItem : public engine::Component {
public:
    struct Parts {
        engine::Ref<engine::GameObject> newSticker, premiumSticker, experimentalSticker, model3Sticker;
        engine::Ref<engine::Label> nameText;
        engine::Ref<engine::Button> button;
        engine::Ref<vellacor::Hoverable> hoverable;
        engine::Ref<engine::GameObject> nextChevron, selectedIndicator;
    };
    // Wires the row's parts (before its Awake).
    void SetParts(Parts parts);

    const engine::Ref<engine::Button>& Button() const { return _button; }
    const engine::Ref<vellacor::Hoverable>& Hoverable() const { return _hoverable; }
    const SkyboxStylePtr& Style() const { return _style; }
    const engine::Ref<engine::Label>& NameText() const { return _nameText; }

    // Shows the style's name, badges and chevron, hides the mark and remembers the style.
    void SetStyle(SkyboxStylePtr style);
    void SetSelected(bool selected);
    bool IsSelected() const;

protected:
    void Awake() override;

private:
    engine::Ref<engine::GameObject> _newSticker, _premiumSticker, _experimentalSticker, _model3Sticker;
    engine::Ref<engine::Label> _nameText;
    engine::Ref<engine::Button> _button;
    engine::Ref<vellacor::Hoverable> _hoverable;
    engine::Ref<engine::GameObject> _nextChevron, _selectedIndicator;
    SkyboxStylePtr _style;
    engine::Color _normalColor = engine::Color::White();
};

}  // namespace vellacor
