#include "engine/ui/input_field.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/screen_keyboard.hpp"
#include "engine/ui/ui_font.hpp"
#include "engine/ui/ui_theme.hpp"

namespace engine {
namespace {

// Code points above 0xFFFF need a surrogate pair in UTF-16, so a letter followed by an emoji
// counts as 3 units.
std::size_t Utf16Length(std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) units += NextCodepoint(s, i) > 0xFFFF ? 2 : 1;
    return units;
}

// Skips UTF-8 continuation bytes (10xxxxxx) back to the lead byte: from offset 2, just after a
// two-byte character, it returns 0.
std::size_t PreviousBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::size_t NextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    NextCodepoint(s, i);
    return i;
}

}  // namespace

void InputField::Awake() {
    Caret();
    ShowText();
}

void InputField::SetTextComponent(Ref<Label> label) {
    textComponent_ = std::move(label);
    // Markup must stay literal, because UpdateCaret() compares the label's span offsets with a
    // byte offset into the raw text.
    if (textComponent_) textComponent_->SetRichTextEnabled(false);
    ShowText();
}

void InputField::SetTextViewport(Ref<RectTransform> viewport) {
    textViewport_ = std::move(viewport);
    Caret();
}

RectTransform* InputField::Caret() {
    if (caretObject_) return caretObject_->GetComponent<RectTransform>().Get();
    RectTransform* viewport = textViewport_.Get();
    if (!viewport) return nullptr;
    // A caret already present under the viewport is adopted, which avoids creating a second one.
    if (engine::Transform* existing = viewport->Transform().Find("Caret")) {
        caretObject_ = RefTo(existing->GameObject());
    } else {
        caretObject_ = engine::GameObject::Create("Caret", &viewport->GameObject());
        auto rect = caretObject_->AddComponent<RectTransform>();
        rect->SetAnchors({0, 1}, {0, 1});
        rect->SetPivot({0, 1});
        rect->SetSizeDelta({2, 20});
        auto image = caretObject_->AddComponent<Image>();
        image->SetColor(UiTheme::Accent());
        // The caret must not catch presses meant for the field beneath it.
        image->SetRaycastTarget(false);
        image->SetEnabled(false);
    }
    auto rect = caretObject_->GetComponent<RectTransform>();
    if (!rect) rect = caretObject_->AddComponent<RectTransform>();
    return rect.Get();
}

void InputField::SetText(std::string text) {
    if (!MultiLine()) std::erase(text, '\n');
    if (text == text_) return;
    ChangeText(std::move(text));
}

void InputField::SetTextWithoutNotify(std::string text) {
    if (!MultiLine()) std::erase(text, '\n');
    text_ = std::move(text);
    // The new text may be shorter than the old caret offset.
    caret_ = std::min(caret_, text_.size());
    ShowText();
}

void InputField::ChangeText(std::string text) {
    text_ = std::move(text);
    caret_ = std::min(caret_, text_.size());
    ShowText();
    onValueChanged_.Raise(text_);
}

void InputField::ShowText() {
    if (Label* label = textComponent_.Get()) label->SetText(text_);
    if (Label* placeholder = placeholder_.Get()) placeholder->SetEnabled(text_.empty());
}

void InputField::SetCaretPosition(std::size_t position) {
    position = std::min(position, text_.size());
    // An offset inside a multi-byte character moves back to its first byte, so later edits cannot
    // split the character.
    while (position > 0 && position < text_.size() &&
           (static_cast<unsigned char>(text_[position]) & 0xC0) == 0x80)
        --position;
    caret_ = position;
}

void InputField::ActivateInputField() {
    // Going through the event system keeps its selection in step with this field's focus; direct
    // focus is the fallback when there is none.
    if (EventSystem* events = EventSystem::Current()) events->SetSelectedGameObject(&GameObject());
    else Focus();
}

void InputField::DeactivateInputField() {
    // Clears the selection only if this field holds it, so ending this edit does not deselect
    // another object.
    if (EventSystem* events = EventSystem::Current(); events && events->CurrentSelectedGameObject() == &GameObject())
        events->SetSelectedGameObject(nullptr);
    else EndEdit();
}

void InputField::OnPointerClick(const PointerEventData&) {}

void InputField::OnSelect() {
    Selectable::OnSelect();
    Focus();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    EndEdit();
}

void InputField::Focus() {
    // Repeated selection while focused neither reopens the keyboard nor moves the caret.
    if (focused_ || !IsInteractable()) return;
    focused_ = true;
    // Restarts the blink cycle, so the caret is visible right after focusing.
    focusTime_ = Time::UnscaledTime();
    caret_ = text_.size();
    ScreenKeyboard::Open(text_, MultiLine());
}

void InputField::EndEdit() {
    if (!focused_) return;
    // Cleared before the event is raised, so a handler that deactivates the field again cannot end
    // the edit twice.
    focused_ = false;
    ScreenKeyboard::Close();
    onEndEdit_.Raise(text_);
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    if (focused_) DeactivateInputField();
}

void InputField::OnTextInput(std::string_view typed, const std::vector<UiKey>& keys) {
    if (!focused_ || !IsInteractable()) return;
    std::string text = text_;
    std::size_t caret = caret_;
    bool submit = false, leave = false;
    for (UiKey key : keys) {
        switch (key) {
            case UiKey::Backspace:
                if (caret > 0) {
                    std::size_t start = PreviousBoundary(text, caret);
                    text.erase(start, caret - start);
                    caret = start;
                }
                break;
            case UiKey::Delete:
                if (caret < text.size()) text.erase(caret, NextBoundary(text, caret) - caret);
                break;
            case UiKey::Left: caret = PreviousBoundary(text, caret); break;
            case UiKey::Right: caret = NextBoundary(text, caret); break;
            case UiKey::Home: caret = 0; break;
            case UiKey::End: caret = text.size(); break;
            case UiKey::Enter:
                if (MultiLine()) {
                    // Built by concatenation: GCC 12 warns falsely about insert() of a literal.
                    text = text.substr(0, caret) + '\n' + text.substr(caret);
                    ++caret;
                } else {
                    submit = true;
                }
                break;
            case UiKey::Escape: leave = true; break;
            case UiKey::Tab: case UiKey::BackTab: case UiKey::Up: case UiKey::Down: case UiKey::Space: break;
        }
    }
    std::string insert(typed);
    if (!MultiLine()) std::erase(insert, '\n');
    std::erase(insert, '\r');
    if (characterLimit_ > 0) {
        std::size_t room = std::size_t(characterLimit_) - std::min<std::size_t>(Utf16Length(text), std::size_t(characterLimit_));
        std::size_t cut = 0, units = 0;
        while (cut < insert.size()) {
            std::size_t next = cut;
            std::size_t add = NextCodepoint(insert, next) > 0xFFFF ? 2 : 1;
            if (units + add > room) break;
            units += add;
            cut = next;
        }
        insert.resize(cut);
    }
    text.insert(caret, insert);
    caret += insert.size();
    caret_ = caret;
    if (text != text_) ChangeText(std::move(text));
    caret_ = std::min(caret, text_.size());
    if (submit) onSubmit_.Raise(text_);
    if (submit || leave) DeactivateInputField();
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    UpdateCaret();
}

void InputField::UpdateCaret() {
    RectTransform* caretRect = Caret();
    Label* label = textComponent_.Get();
    if (!caretRect || !label) return;
    auto image = caretRect->GetComponent<Image>();
    // A one-second cycle, lit for its first half.
    bool blinkOn = std::fmod(Time::UnscaledTime() - focusTime_, 1.0f) < 0.5f;
    if (image) image->SetEnabled(focused_ && blinkOn);
    if (!focused_) return;

    const TextLayout& layout = label->CurrentLayout();
    float lineHeight = layout.lineHeight > 0 ? layout.lineHeight : UiFont::LineHeight(label->FontSize());
    float x = 0, top = 0;
    const RichText& parsed = label->Parsed();
    for (const TextLine& line : layout.lines) {
        for (const TextSpan& span : line.spans) {
            // The last span starting at or before the caret decides the position. With spans 0 to
            // 5 and 6 to 11 and the caret at 8, the second span's first two bytes are measured and
            // added to its x.
            if (span.begin > caret_) continue;
            std::size_t end = std::min(caret_, span.end);
            std::string_view run = parsed.runs[std::size_t(span.run)].text;
            x = span.x + UiFont::MeasureWidth(UiFont::Face(label->FontWeight()), run.substr(span.begin, end - span.begin),
                                              label->FontSize());
            top = line.top;
        }
        // A caret right after a hard break starts the next line.
        if (line.spans.empty() && &line != &layout.lines.front() && caret_ == text_.size() && !text_.empty() &&
            text_.back() == '\n') {
            x = 0;
            top = line.top;
        }
    }
    Rect textRect = label->Rect().CanvasRect();
    Rect viewRect = caretRect->ParentRect() ? caretRect->ParentRect()->CanvasRect() : textRect;
    int a = static_cast<int>(label->Alignment());
    // Dividing by 3 gives the vertical alignment row, 0 to 2. Text 40 high in a rectangle 100 high
    // is offset by 0, 30 or 60.
    float blockOffset = (textRect.height - layout.height) * float(a / 3) * 0.5f;
    float left = textRect.x - viewRect.x + x;
    // Canvas y grows upward while layout offsets grow downward, so the top edges are compared here
    // and the result is negated below.
    float down = (viewRect.y + viewRect.height) - (textRect.y + textRect.height) + blockOffset + top;
    // Set on each update because an adopted caret object may have other anchors, and the offsets
    // assume the viewport's top-left corner.
    caretRect->SetAnchors({0, 1}, {0, 1});
    caretRect->SetPivot({0, 1});
    caretRect->SetSizeDelta({2, lineHeight});
    caretRect->SetAnchoredPosition({left, -down});
}

}  // namespace engine
