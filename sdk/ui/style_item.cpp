/*
 * Puts a style into a picker row and recolours the row's label as the pointer comes and goes. The
 * parts are handed over first; Awake then reads the label's colour from them and starts listening
 * for hover, and SetStyle fills the row. A null part is tolerated: its step is skipped.
 */
#include "sdk/ui/style_item.hpp"

namespace vellacor {
namespace {

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void StyleItem::SetParts(Parts parts) {
    _newSticker = std::move(parts.newSticker);
    _premiumSticker = std::move(parts.premiumSticker);
    _experimentalSticker = std::move(parts.experimentalSticker);
    _model3Sticker = std::move(parts.model3Sticker);
    _nameText = std::move(parts.nameText);
    _button = std::move(parts.button);
    _hoverable = std::move(parts.hoverable);
    _nextChevron = std::move(parts.nextChevron);
    _selectedIndicator = std::move(parts.selectedIndicator);
}

void StyleItem::Awake() {
    // Read before any hover can recolour the label, so this is the colour the label goes back to.
    if (_nameText) _normalColor = _nameText->Color();
    if (_hoverable) {
        _hoverable->OnHoverChanged.Subscribe([this](bool hovered) {
            if (_nameText) _nameText->SetColor(hovered ? engine::Color::White() : _normalColor);
        });
    }
}

void StyleItem::SetStyle(SkyboxStylePtr style) {
    _style = std::move(style);
    if (_nameText) _nameText->SetText(_style ? _style->Name() : std::string());
    Show(_newSticker, _style && _style->New());
    Show(_premiumSticker, _style && _style->Premium());
    Show(_experimentalSticker, _style && _style->Experimental());
    Show(_model3Sticker, _style && _style->Model() == SkyboxModel::Model3);
    Show(_nextChevron, _style && _style->IsFamily());
    // A refilled row starts unmarked, so callers set the mark after this call.
    SetSelected(false);
}

void StyleItem::SetSelected(bool selected) { Show(_selectedIndicator, selected); }

// The indicator's active flag is the only record of the selection, so a row without an indicator
// reads as unselected.
bool StyleItem::IsSelected() const { return _selectedIndicator && _selectedIndicator->ActiveSelf(); }

}  // namespace vellacor
