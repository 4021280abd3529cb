/*
 * Runs the style picker: a page of families and single styles, a second page with one family's
 * members, and a preview of the hovered style. SetStyles builds the first page and PickStyleFamily
 * the second; a click on a style goes through SelectStyle, which raises OnStylePicked and closes
 * the panel. The marks on both pages derive from _selectedStyle and _selectedFamily, which have to
 * be updated before UpdateSelectionVisual runs. Preview pictures are downloaded on first hover and
 * kept by address until the panel is destroyed.
 */
#include "sdk/ui/style_picker_panel.hpp"

#include <cctype>
#include <exception>

#include "engine/async/cancellation_token.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/transform.hpp"
#include "sdk/client/rest.hpp"

namespace vellacor {
namespace {

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// A row going away: hidden at once, destroyed at the end of the frame (it may be the row whose
// click is being handled).
void RemoveRow(engine::GameObject& row) {
    row.SetActive(false);
    engine::Object::Destroy(engine::RefTo(row));
}

// Visits the live StyleItem rows and passes over other children, such as the back button. The
// visitor must not remove rows during the walk; PickStyleFamily collects them first for that
// reason.
template <class Visit>
void ForEachRow(const engine::Ref<engine::Transform>& container, Visit visit) {
    if (!container) return;
    for (const auto& child : container->GameObject().Children()) {
        engine::GameObject* object = child.Get();
        // A removed row stays a child until the end of the frame, so it has to be skipped here or
        // it would be handled as if still in the list.
        if (!object || object->IsDestroyPending()) continue;
        if (auto item = object->GetComponent<StyleItem>()) visit(*object, *item);
    }
}

}  // namespace

// Must come before Awake and Start, which connect only the buttons they find in the layout at that
// time.
void StylePickerPanel::SetLayout(Layout layout) { _layout = std::move(layout); }

void StylePickerPanel::Awake() {
    if (_layout.backButton) {
        if (auto label = _layout.backButton->GameObject().GetComponentInChildren<engine::Label>(true)) {
            // Read before the hover handler below exists, so this is the resting colour and not
            // the white of a hovered label.
            _backLabelColor = label->Color();
        }
        if (auto hoverable = _layout.backButton->GetComponent<vellacor::Hoverable>()) {
            hoverable->OnHoverChanged.Subscribe([this](bool hovered) {
                // Checked again at each hover, because OnDestroy empties the layout while the
                // button may still raise events.
                if (!_layout.backButton) return;
                if (auto label = _layout.backButton->GameObject().GetComponentInChildren<engine::Label>(true)) {
                    label->SetColor(hovered ? engine::Color::White() : _backLabelColor);
                }
            });
        }
    }
}

// Subscribed here and not in OnEnable: nothing unsubscribes these handlers, so doing it at each
// opening would stack them up.
void StylePickerPanel::Start() {
    if (_layout.backButton) _layout.backButton->OnClick().Subscribe([this] { ShowStyleFamilies(); });
    if (_layout.dismissButton) _layout.dismissButton->OnClick().Subscribe([this] { GameObject().SetActive(false); });
}

// Every opening starts on the family page with fresh marks and no preview, wherever the panel was
// when it closed.
void StylePickerPanel::OnEnable() {
    ShowStyleFamilies();
    if (_layout.dismissButton) _layout.dismissButton->GameObject().SetActive(true);
    Show(_layout.previewPanelRoot, false);
}

// Goes back one step at a time: from a family's styles to the families, and from there out of the
// panel.
void StylePickerPanel::OnCancel() {
    if (_layout.styleContainerRoot && _layout.styleContainerRoot->ActiveSelf()) ShowStyleFamilies();
    else GameObject().SetActive(false);
}

void StylePickerPanel::OnDisable() {
    if (_layout.dismissButton) _layout.dismissButton->GameObject().SetActive(false);
}

void StylePickerPanel::OnDestroy() {
    for (auto& [address, sprite] : _previewCache) {
        if (!sprite) continue;
        // The texture goes first, while the sprite that leads to it is still there. Entries
        // without a sprite, from a running or failed download, were passed over above.
        if (sprite->Texture()) engine::Object::Destroy(sprite->Texture());
        engine::Object::Destroy(sprite);
    }
    _previewCache.clear();
    // Handlers of the rows and of other panels may hold this panel: the layout goes with it.
    _layout = Layout{};
    _currentStyleFamily.reset();
}

// Makes one row under the given parent and fills it from the style. The caller adds the click and
// hover handlers and sets the mark.
engine::Ref<StyleItem> StylePickerPanel::AddRow(engine::Transform& parent, const SkyboxStylePtr& style) {
    auto row = _layout.styleItemPrefab.Instantiate(&parent.GameObject());
    // Rows are named after their style without blanks ("AnimeSky"), so scripts can point at them.
    std::string name;
    for (char c : style ? style->Name() : std::string()) {
        // Drops everything but letters and digits, so "Sci-Fi 2" becomes "SciFi2". The cast is
        // needed because isalnum is undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    // A style whose name leaves nothing keeps the name the template gave the row.
    if (!name.empty()) row->SetName(name);
    auto item = row->GetComponent<StyleItem>();
    if (!item) throw std::logic_error("the style row template has no StyleItem");
    item->SetStyle(style);
    return item;
}

void StylePickerPanel::SetStyles(StyleList styleFamilies) {
    // A list equal to the current one keeps its rows, so repeated calls neither rebuild the page
    // nor lose its scroll content.
    if (styleFamilies == _currentStyleFamily) return;
    _currentStyleFamily = std::move(styleFamilies);
    if (!_layout.styleFamilyContainer) return;
    // Collected before any is removed, so the child list is not changed while it is being walked.
    std::vector<engine::GameObject*> old;
    for (const auto& child : _layout.styleFamilyContainer->GameObject().Children()) {
        if (engine::GameObject* c = child.Get()) old.push_back(c);
    }
    for (engine::GameObject* c : old) RemoveRow(*c);

    engine::Transform& container = *_layout.styleFamilyContainer;
    if (_layout.showAllStylesOption) {
        // A default-made style stands for "no filter"; UpdateSelectionVisual recognises this row
        // by the id 0.
        auto all = AddRow(container, std::make_shared<const SkyboxStyle>());
        all->SetSelected(!_selectedStyle && !_selectedFamily);
        if (all->Button()) {
            all->Button()->OnClick().Subscribe([this] {
                // Cleared before SelectStyle, because that raises OnStylePicked and a handler
                // should find both selections up to date.
                _selectedFamily = nullptr;
                SelectStyle(nullptr);
            });
        }
    }
    if (!_currentStyleFamily) return;
    for (const SkyboxStylePtr& entry : *_currentStyleFamily) {
        if (!entry) continue;
        auto row = AddRow(container, entry);
        if (entry->IsFamily()) {
            row->SetSelected(SameStyle(entry, _selectedFamily));
            // A click on a family only opens its page; nothing is selected until one of its
            // members is clicked.
            if (row->Button()) row->Button()->OnClick().Subscribe([this, entry] { PickStyleFamily(entry); });
            // A family has no preview here, so hovering it removes the picture of the style
            // hovered before.
            if (row->Hoverable()) row->Hoverable()->OnHover.Subscribe([this] { ShowPreview(nullptr); });
        } else {
            row->SetSelected(SameStyle(entry, _selectedStyle));
            if (row->Button()) {
                row->Button()->OnClick().Subscribe([this, entry] {
                    _selectedFamily = nullptr;
                    SelectStyle(entry);
                });
            }
            if (row->Hoverable()) row->Hoverable()->OnHover.Subscribe([this, entry] { ShowPreview(entry); });
        }
    }
}

void StylePickerPanel::SetSelectedStyle(SkyboxStylePtr style) {
    // Id 0 means no style, just like null, so both end up marking the "All Styles" row.
    _selectedStyle = style && style->Id() == 0 ? nullptr : std::move(style);
    // A style set from outside (a history record, a model switch) may lie outside the family it
    // was last picked from: that family's mark goes unless it holds the style.
    bool familyHoldsIt = false;
    if (_selectedFamily && _selectedStyle && _selectedFamily->FamilyStyles()) {
        for (const auto& member : *_selectedFamily->FamilyStyles()) familyHoldsIt = familyHoldsIt || SameStyle(member, _selectedStyle);
    }
    // With no style selected the family is dropped as well; otherwise the "All Styles" row, which
    // needs both to be empty, would stay unmarked.
    if (!familyHoldsIt) _selectedFamily = nullptr;
    UpdateSelectionVisual();
}

// Switches to the second page and rebuilds it for this family. _selectedFamily stays untouched, so
// going back without a pick keeps the old marks.
void StylePickerPanel::PickStyleFamily(const SkyboxStylePtr& family) {
    Show(_layout.styleFamilyContainerRoot, false);
    Show(_layout.styleContainerRoot, true);
    std::vector<engine::GameObject*> rows;
    ForEachRow(_layout.styleContainer, [&](engine::GameObject& row, StyleItem&) { rows.push_back(&row); });
    for (engine::GameObject* row : rows) RemoveRow(*row);
    if (_layout.backButton) {
        if (auto label = _layout.backButton->GameObject().GetComponentInChildren<engine::Label>(true)) {
            // The back button doubles as the page's heading by carrying the family's name.
            label->SetText(family ? family->Name() : std::string());
        }
    }
    // Without members the page is left with just the back button, the old rows having been removed
    // above.
    if (!family || !family->FamilyStyles() || !_layout.styleContainer) return;
    for (const SkyboxStylePtr& member : *family->FamilyStyles()) {
        if (!member) continue;
        auto row = AddRow(*_layout.styleContainer, member);
        row->SetSelected(SameStyle(member, _selectedStyle));
        if (row->Button()) {
            // The row holds its family too, so a pick records where the style was chosen and that
            // family can be marked.
            row->Button()->OnClick().Subscribe([this, family, member] {
                _selectedFamily = family;
                SelectStyle(member);
            });
        }
        if (row->Hoverable()) row->Hoverable()->OnHover.Subscribe([this, member] { ShowPreview(member); });
    }
}

void StylePickerPanel::ShowStyleFamilies() {
    // The marks are renewed on each return to this page, since the selection may have changed
    // while it was hidden.
    UpdateSelectionVisual();
    Show(_layout.styleFamilyContainerRoot, true);
    Show(_layout.styleContainerRoot, false);
}

void StylePickerPanel::SelectStyle(SkyboxStylePtr style) {
    // Stored before the event, so a handler that asks the panel sees the new choice. The panel
    // closes only after the handlers have run.
    _selectedStyle = style;
    OnStylePicked(std::move(style));
    GameObject().SetActive(false);
}

void StylePickerPanel::UpdateSelectionVisual() {
    ForEachRow(_layout.styleFamilyContainer, [&](engine::GameObject&, StyleItem& row) {
        const SkyboxStylePtr& style = row.Style();
        if (!style) return;
        if (style->IsFamily()) {
            bool marked = SameStyle(style, _selectedFamily);
            // A family is also marked when it holds the selected style, even if that style was set
            // from outside and _selectedFamily is empty. A style that belongs to two families
            // therefore marks both.
            for (const auto& member : *style->FamilyStyles()) marked = marked || (_selectedStyle && SameStyle(member, _selectedStyle));
            row.SetSelected(marked);
        } else if (_layout.showAllStylesOption && style->Id() == 0) {
            // This row exists only with showAllStylesOption and is marked when neither a style nor
            // a family is selected.
            row.SetSelected(!_selectedStyle && !_selectedFamily);
        } else {
            row.SetSelected(SameStyle(style, _selectedStyle));
        }
    });
    ForEachRow(_layout.styleContainer, [&](engine::GameObject&, StyleItem& row) {
        row.SetSelected(SameStyle(row.Style(), _selectedStyle));
    });
}

void StylePickerPanel::ShowPreviewArea(const engine::Ref<engine::Sprite>& sprite) {
    if (_layout.previewImage) {
        _layout.previewImage->SetSprite(sprite);
        // Without a picture the area shows an empty frame rather than a stretched nothing.
        _layout.previewImage->SetColor(sprite ? engine::Color::White() : engine::Color(1, 1, 1, 0.06f));
    }
    Show(_layout.previewPanelRoot, true);
}

void StylePickerPanel::ShowPreview(SkyboxStylePtr style) {
    if (!_layout.showPreview) return;
    // The area is hidden first, so the last style's picture does not stay up while a new one loads
    // or when there is none to show.
    Show(_layout.previewPanelRoot, false);
    // Remembered even when null: a download still running for an earlier style then no longer
    // matches and stays off the screen.
    _previewStyle = style;
    if (!style || style->ImageJpg().empty()) return;
    if (_layout.previewText) _layout.previewText->SetText(style->Description());
    const std::string& address = style->ImageJpg();
    // An entry may hold no sprite yet; ShowPreviewArea then shows the empty frame, and no second
    // download begins.
    if (auto cached = _previewCache.find(address); cached != _previewCache.end()) {
        ShowPreviewArea(cached->second);
        return;
    }
    // The empty entry goes in before the download starts and is what marks the address as already
    // requested.
    _previewCache.emplace(address, nullptr);
    engine::Forget(DownloadPreviewAsync(style, address), "style preview");
}

// Style and address are taken by value, because the task goes on after the hover handler that
// started it has returned.
engine::Task<void> StylePickerPanel::DownloadPreviewAsync(SkyboxStylePtr style, std::string address) {
    auto self = engine::RefTo(*this);
    engine::Ref<engine::Texture2D> texture;
    try {
        texture = co_await Rest::DownloadTextureAsync(address, {}, false, DestroyCancellationToken());
    } catch (const engine::OperationCanceledError&) {
        co_return;
    } catch (const std::exception& error) {
        if (self) engine::Log::Error(std::string("Failed to load the style preview: ") + error.what());
        co_return;
    }
    if (!self) {
        // With the panel gone no cache will own the texture, so it is destroyed here.
        if (texture) engine::Object::Destroy(texture);
        co_return;
    }
    if (!texture) co_return;
    auto sprite = engine::Sprite::Create(
        texture, engine::Rect(0, 0, float(texture->Width()), float(texture->Height())), {0, 0});
    // Cached even if the pointer has moved on, so the next hover over this style shows the picture
    // at once.
    _previewCache[address] = sprite;
    // Shown only if this style is still the hovered one: when A arrives while B is hovered, A is
    // just kept.
    if (SameStyle(_previewStyle, style)) ShowPreviewArea(sprite);
}

}  // namespace vellacor
