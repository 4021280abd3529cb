/*
 * Holds the options and the chosen index, and builds the open list from scratch on each Show. The
 * list and a full-canvas blocker are created under the root canvas, and Hide destroys both. A
 * row's click goes through SetValue, which updates the caption and raises the event, and then
 * closes the list. list_ doubles as the open flag.
 */
#include "engine/ui/dropdown.hpp"

#include <algorithm>

#include "engine/core/transform.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_theme.hpp"

namespace engine {

int Dropdown::Clamp(int value) const {
    // With no options the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With three options, 7 becomes 2 and -1 becomes 0.
    if (options_.empty()) return 0;
    return std::clamp(value, 0, int(options_.size()) - 1);
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options_.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    int v = Clamp(value);
    // Compares the clamped value, so with three options and the last chosen, SetValue(9) raises
    // nothing.
    if (v == value_) return;
    value_ = v;
    // The caption is written first, so subscribers find it up to date.
    RefreshShownValue();
    onValueChanged_.Raise(v);
}

void Dropdown::SetValueWithoutNotify(int value) {
    value_ = Clamp(value);
    RefreshShownValue();
}

void Dropdown::SetCaptionText(Ref<Label> label) {
    caption_ = std::move(label);
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    if (Label* caption = caption_.Get())
        caption->SetText(options_.empty() ? std::string() : options_[std::size_t(value_)]);
}

void Dropdown::OnPointerClick(const PointerEventData& data) {
    if (data.button != PointerButton::Left || !IsInteractable()) return;
    if (IsExpanded()) Hide();
    else Show();
}

void Dropdown::Show() {
    if (IsExpanded() || options_.empty()) return;
    Canvas* canvas = GetComponent<RectTransform>() ? GetComponent<RectTransform>()->RootCanvas() : nullptr;
    if (!canvas) return;
    engine::GameObject& root = canvas->GameObject();
    Rect own = GetComponent<RectTransform>()->CanvasRect();
    Rect screen = canvas->CanvasRect();

    // Created before the list, so that the list comes after it among the root's children.
    blocker_ = engine::GameObject::Create("Blocker", &root);
    auto blockerRect = blocker_->AddComponent<RectTransform>();
    blockerRect->Stretch();
    // Invisible, but the raycast needs a graphic to hit.
    blocker_->AddComponent<Image>()->SetColor(Color::Clear());
    blocker_->AddComponent<Button>()->OnClick().Subscribe([this] { Hide(); });

    const float itemHeight = UiTheme::MinTouchTarget();
    const float padding = 6;
    float height = float(options_.size()) * itemHeight + 2 * padding;
    list_ = engine::GameObject::Create("Dropdown List", &root);
    auto listRect = list_->AddComponent<RectTransform>();
    // Anchored to the canvas's lower left corner, so the position below can use the coordinates of
    // CanvasRect directly.
    listRect->SetAnchors({0, 0}, {0, 0});
    listRect->SetSizeDelta({own.width, height});
    // Below the control when it fits, above it otherwise.
    bool below = own.y - height >= screen.y || own.y + own.height + height > screen.y + screen.height;
    // The pivot is the edge next to the control. For a control at y = 300 and 40 high, a list
    // below has its top at 296, and one above has its bottom at 344.
    listRect->SetPivot({0, below ? 1.0f : 0.0f});
    listRect->SetAnchoredPosition({own.x, below ? own.y - 4 : own.y + own.height + 4});
    auto background = list_->AddComponent<Image>();
    background->SetColor(UiTheme::SurfaceRaised());
    background->SetCornerRadius(UiTheme::CornerRadius());
    background->SetOutline(1, UiTheme::Outline());

    for (std::size_t k = 0; k < options_.size(); ++k) {
        auto item = engine::GameObject::Create("Item " + std::to_string(k) + ": " + options_[k], list_);
        auto rect = item->AddComponent<RectTransform>();
        rect->SetAnchors({0, 1}, {1, 1});
        rect->SetPivot({0.5f, 1});
        // The width is relative to the stretched anchors, so -12 leaves 6 units free on each side.
        rect->SetSizeDelta({-2 * padding, itemHeight});
        rect->SetAnchoredPosition({0, -padding - float(k) * itemHeight});
        auto image = item->AddComponent<Image>();
        bool chosen = int(k) == value_;
        image->SetColor(chosen ? UiTheme::AccentMuted() : UiTheme::SurfaceRaised());
        image->SetCornerRadius(8);
        auto button = item->AddComponent<Button>();
        button->SetTargetGraphic(image);
        int index = int(k);
        button->OnClick().Subscribe([this, index] {
            // The value changes while the list is still open; Hide then destroys the row that was
            // clicked.
            SetValue(index);
            Hide();
        });
        auto text = engine::GameObject::Create("Item Label", item);
        auto textRect = text->AddComponent<RectTransform>();
        textRect->Stretch();
        textRect->SetOffsetMin({16, 0});
        textRect->SetOffsetMax({-16, 0});
        auto label = text->AddComponent<Label>();
        label->SetText(options_[k]);
        label->SetFontSize(UiTheme::FontSize());
        label->SetFontWeight(chosen ? 600 : 400);
        label->SetColor(UiTheme::Text());
        label->SetAlignment(TextAlignment::Left);
        label->SetWordWrapping(false);
        // Lets the pointer through to the row's image, which belongs to the button.
        label->SetRaycastTarget(false);
    }
}

void Dropdown::Hide() {
    if (list_) Object::Destroy(list_);
    if (blocker_) Object::Destroy(blocker_);
    // Dropping the references makes IsExpanded false at once, and a second Hide does nothing.
    list_ = {};
    blocker_ = {};
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    // The list hangs under the root canvas, not under this object, so it would stay open when the
    // dropdown is disabled.
    Hide();
}

}  // namespace engine
