#pragma once
// A single- or multi-line text input. A press focuses it (it becomes the selected object), which
// asks for the on-screen keyboard; typing edits at the caret; a press elsewhere, Escape, or Enter
// in a single-line field ends the edit (OnEndEdit; Enter also raises OnSubmit). Every change of
// the text, by typing or by SetText, raises OnValueChanged once; SetTextWithoutNotify does not.
//
// Its parts: a text viewport (a RectMask child, "Text Area"), the text label and the placeholder
// inside it, and a caret: the child object named "Caret" of the viewport, created when the field
// wakes up if the viewport has none. The caret follows the text and shows while focused.
// The text label shows the text literally (no markup).

#include <string>

#include "engine/async/event.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

enum class LineType { SingleLine, MultiLineNewline };

class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
public:
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    Event<const std::string&>& OnValueChanged() { return onValueChanged_; }
    Event<const std::string&>& OnEndEdit() { return onEndEdit_; }
    Event<const std::string&>& OnSubmit() { return onSubmit_; }

    LineType GetLineType() const { return lineType_; }
    void SetLineType(LineType type) { lineType_ = type; }
    bool MultiLine() const { return lineType_ != LineType::SingleLine; }
    // The longest text in UTF-16 code units (0: no limit).
    int CharacterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit) { characterLimit_ = limit < 0 ? 0 : limit; }

    const Ref<Label>& TextComponent() const { return textComponent_; }
    void SetTextComponent(Ref<Label> label);
    const Ref<Label>& Placeholder() const { return placeholder_; }
    void SetPlaceholder(Ref<Label> label) { placeholder_ = std::move(label); }
    const Ref<RectTransform>& TextViewport() const { return textViewport_; }
    void SetTextViewport(Ref<RectTransform> viewport);
    // The "Caret" object inside the viewport (made on demand).
    RectTransform* Caret();

    bool IsFocused() const { return focused_; }
    // Focuses the field as a press would (selects it).
    void ActivateInputField();
    void DeactivateInputField();
    // Byte offset of the caret in Text() (at a code point boundary).
    std::size_t CaretPosition() const { return caret_; }
    void SetCaretPosition(std::size_t position);

    void OnPointerClick(const PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view text, const std::vector<UiKey>& keys) override;

protected:
    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    void Focus();
    void EndEdit();
    void ChangeText(std::string text);
    void UpdateCaret();
    void ShowText();

    std::string text_;
    std::size_t caret_ = 0;
    LineType lineType_ = LineType::SingleLine;
    int characterLimit_ = 0;
    bool focused_ = false;
    float focusTime_ = 0;
    Ref<Label> textComponent_;
    Ref<Label> placeholder_;
    Ref<RectTransform> textViewport_;
    Ref<engine::GameObject> caretObject_;
    Event<const std::string&> onValueChanged_, onEndEdit_, onSubmit_;
};

}  // namespace engine
