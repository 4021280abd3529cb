#pragma once
// The popup that chooses one style out of the catalogue. Its family page lists the catalogue's
// entries (single styles and families); opening a family shows its members on the style page,
// under a back button named after the family. Hovering a style can show its preview picture and
// description (downloaded once per address through the download cache and kept for the panel's
// life). Picking raises OnStylePicked and hides the panel; dismissing picks nothing.
//
// Callers open the panel by showing its object. SetStyles takes the catalogue as a shared list
// and rebuilds the family page only when given a different list object (identity, not
// contents). Each row is named after its style without blanks ("AnimeSky"). Members named `_field`
// are the panel's layout settings and run-time state.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/event.hpp"
#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object_template.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/sprite.hpp"
#include "sdk/skybox/skybox_style.hpp"
#include "sdk/ui/style_item.hpp"

namespace vellacor {

using StyleList = std::shared_ptr<const std::vector<SkyboxStylePtr>>;

class StylePickerPanel : public engine::Component, public engine::ICancelHandler {
public:
    struct Layout {
        engine::ObjectTemplate styleItemPrefab;  // its root carries a StyleItem
        engine::Ref<engine::GameObject> styleFamilyContainerRoot;
        engine::Ref<engine::Transform> styleFamilyContainer;
        engine::Ref<engine::GameObject> styleContainerRoot;
        engine::Ref<engine::Transform> styleContainer;
        engine::Ref<engine::Button> backButton;  // with a Hoverable and a label among its children
        engine::Ref<engine::Button> dismissButton;
        engine::Ref<engine::GameObject> previewPanelRoot;
        engine::Ref<engine::Image> previewImage;
        engine::Ref<engine::Label> previewText;
        bool showAllStylesOption = false;
        bool showPreview = true;
    };
    // Wires the layout (before Awake).
    void SetLayout(Layout layout);

    // Raised with the picked style (null for "All Styles").
    engine::Event<SkyboxStylePtr> OnStylePicked;

    void SetStyles(StyleList styleFamilies);
    // The current style (Id 0 counts as none); updates the marks and raises nothing. The family
    // the last pick came from stays marked only while it holds this style.
    void SetSelectedStyle(SkyboxStylePtr style);

    void PickStyleFamily(const SkyboxStylePtr& styleFamily);
    void ShowStyleFamilies();
    // Escape: from a family's styles back to the families, else dismissed (nothing picked).
    void OnCancel() override;
    void SelectStyle(SkyboxStylePtr style);
    void UpdateSelectionVisual();
    // Started and not awaited.
    void ShowPreview(SkyboxStylePtr style);

    const SkyboxStylePtr& SelectedStyle() const { return _selectedStyle; }
    const SkyboxStylePtr& SelectedFamily() const { return _selectedFamily; }
    const SkyboxStylePtr& PreviewStyle() const { return _previewStyle; }
    const StyleList& CurrentStyleFamily() const { return _currentStyleFamily; }
    // Picture addresses asked for so far; a null sprite marks a download running or failed.
    const std::map<std::string, engine::Ref<engine::Sprite>>& PreviewCache() const { return _previewCache; }
    const Layout& GetLayout() const { return _layout; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Ref<StyleItem> AddRow(engine::Transform& parent, const SkyboxStylePtr& style);
    engine::Task<void> DownloadPreviewAsync(SkyboxStylePtr style, std::string address);
    void ShowPreviewArea(const engine::Ref<engine::Sprite>& sprite);

    Layout _layout;
    SkyboxStylePtr _selectedStyle;
    SkyboxStylePtr _selectedFamily;
    SkyboxStylePtr _previewStyle;
    StyleList _currentStyleFamily;
    bool _hasStyles = false;  // SetStyles was called (a null list is a list too)
    std::map<std::string, engine::Ref<engine::Sprite>> _previewCache;
    engine::Color _backLabelColor = engine::Color::White();
};

}  // namespace vellacor
