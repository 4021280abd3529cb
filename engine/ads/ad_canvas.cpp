/*
 * Builds the widget trees for both kinds of ad and hands back references to the parts the ad
 * classes drive. Each builder makes its own canvas, nests a picture in it and puts a button on the
 * picture's own object; the caller subscribes to the returned buttons, as no click handler is
 * attached here. The banner starts inactive and waits for a texture. The interstitial gets its
 * texture at once, plus a component that refits the picture on every update.
 */
#include "engine/ads/ad_canvas.hpp"

#include <algorithm>

#include "engine/ads/mobile_ads.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/close_on_back.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"

namespace engine::detail {
namespace {

// Keeps the interstitial's picture as large as fits inside its parent with a margin, at the
// picture's own aspect ratio.
class FitPicture : public Component {
public:
    Ref<RawImage> picture;
    float margin = 24;

protected:
    // Runs on every update, so the picture follows a parent that changes size. It does nothing
    // until the picture, its texture and a parent rectangle all exist.
    void Update() override {
        auto rect = GetComponent<RectTransform>();
        auto* parent = rect ? rect->ParentRect() : nullptr;
        if (!picture || !picture->Texture() || !parent) return;
        const Rect area = parent->LocalRect();
        // The floor of 1 keeps both sides positive when the parent is smaller than the margins.
        const float w = std::max(1.0f, area.width - 2 * margin);
        const float h = std::max(1.0f, area.height - 2 * margin - 56);  // room for the close button
        const float aspect = float(picture->Texture()->Width()) / float(picture->Texture()->Height());
        // Full width is tried first, then full height if that is too tall. In a 360 x 640 parent
        // the room is 312 x 536: a 2:1 picture becomes 312 x 156, while a 1:2 picture would need a
        // height of 624 and so becomes 268 x 536.
        glm::vec2 size{w, w / aspect};
        if (size.y > h) size = {h * aspect, h};
        rect->SetSizeDelta(size);
    }
};

// The same point serves as anchor and pivot, so the badge's own corner lands on that corner of the
// parent and the offset moves it from there.
void AddBadge(GameObject& parent, glm::vec2 anchor, glm::vec2 offset) {
    auto badge = UiFactory::CreatePanel("AdBadge", parent, {30, 18}, {0.98f, 0.78f, 0.18f, 1}, 4);
    auto rect = badge->GetComponent<RectTransform>();
    rect->SetAnchors(anchor, anchor);
    rect->SetPivot(anchor);
    rect->SetAnchoredPosition(offset);
    // The badge lies over the clickable picture, so its panel must not take the touches meant for
    // the button.
    badge->SetRaycastTarget(false);
    auto label = UiFactory::CreateLabel("Text", badge->GameObject(), "Ad", {30, 18}, 12);
    label->SetColor({0.1f, 0.1f, 0.1f, 1});
    label->SetFontWeight(700);
    label->SetAlignment(TextAlignment::Center);
    label->GetComponent<RectTransform>()->Stretch();
}

}  // namespace

BannerWidgets BuildBannerCanvas(AdSize size, AdPosition position) {
    BannerWidgets widgets;
    auto canvas = UiFactory::CreateCanvas("BannerView", MobileAds::ScaleFactor(), MobileAds::kBannerSortOrder);
    widgets.root = RefTo(canvas->GameObject());
    auto rect = UiFactory::CreateRect("BannerAd", canvas->GameObject(), {float(size.width), float(size.height)});
    // Used for anchor and pivot alike, which puts the strip's own edge flush with the screen edge
    // at the top (1) or bottom (0), and its middle on the centre line at 0.5.
    const float y = position == AdPosition::Top ? 1.0f : position == AdPosition::Bottom ? 0.0f : 0.5f;
    rect->SetAnchors({0.5f, y}, {0.5f, y});
    rect->SetPivot({0.5f, y});
    widgets.picture = rect->GameObject().AddComponent<RawImage>();
    widgets.button = rect->GameObject().AddComponent<Button>();
    widgets.button->SetTargetGraphic(widgets.picture);
    AddBadge(rect->GameObject(), {0, 1}, {2, -2});
    widgets.root->SetActive(false);
    return widgets;
}

InterstitialWidgets BuildInterstitialCanvas(const Ref<Texture2D>& image) {
    InterstitialWidgets widgets;
    auto canvas =
        UiFactory::CreateCanvas("InterstitialAd", MobileAds::ScaleFactor(), MobileAds::kInterstitialSortOrder);
    widgets.root = RefTo(canvas->GameObject());
    // The backdrop catches every touch, so nothing under the ad reacts while it is up.
    auto backdrop = UiFactory::CreatePanel("InterstitialBackdrop", canvas->GameObject(), {0, 0}, {0.02f, 0.02f, 0.03f, 0.94f});
    backdrop->GetComponent<RectTransform>()->Stretch();

    // The 100 x 100 size only lasts until the first FitPicture update.
    auto frame = UiFactory::CreateRect("InterstitialPicture", backdrop->GameObject(), {100, 100});
    // Half of the 56 units FitPicture reserves. Moving the centred picture down by 28 leaves a
    // picture of full height 24 units below and 80 above, clear of the close button, which reaches
    // down to 64.
    frame->SetAnchoredPosition({0, -28});
    widgets.picture = frame->GameObject().AddComponent<RawImage>();
    widgets.picture->SetTexture(image);
    widgets.pictureButton = frame->GameObject().AddComponent<Button>();
    widgets.pictureButton->SetTargetGraphic(widgets.picture);
    frame->GameObject().AddComponent<FitPicture>()->picture = widgets.picture;
    AddBadge(frame->GameObject(), {0, 1}, {6, -6});

    widgets.closeButton = UiFactory::CreateButton("InterstitialCloseButton", backdrop->GameObject(), "X", {48, 48});
    auto closeRect = widgets.closeButton->GetComponent<RectTransform>();
    closeRect->SetAnchors({1, 1}, {1, 1});
    closeRect->SetPivot({1, 1});
    closeRect->SetAnchoredPosition({-16, -16});
    // A radius of half the 48-unit side turns the square button into a circle.
    if (auto shape = RefCast<Image>(widgets.closeButton->TargetGraphic())) shape->SetCornerRadius(24);
    // Escape (or a pad's back button) closes it as its X does.
    canvas->GameObject().AddComponent<CloseOnBack>()->closeButton = widgets.closeButton;
    return widgets;
}

}  // namespace engine::detail
