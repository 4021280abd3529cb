#pragma once
// The UI trees that show ads: a banner strip and a full-screen interstitial, each on a canvas of
// its own above the app's screens. Internal to engine/ads.

#include "engine/ads/ad_size.hpp"
#include "engine/core/game_object.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/raw_image.hpp"

namespace engine::detail {

struct BannerWidgets {
    Ref<GameObject> root;     // "BannerView", inactive until a creative is shown
    Ref<RawImage> picture;    // "BannerAd"
    Ref<Button> button;       // on the picture: the click-through
};
BannerWidgets BuildBannerCanvas(AdSize size, AdPosition position);

struct InterstitialWidgets {
    Ref<GameObject> root;     // "InterstitialAd"
    Ref<RawImage> picture;    // "InterstitialPicture", fitted inside the screen
    Ref<Button> pictureButton;
    Ref<Button> closeButton;  // "InterstitialCloseButton"
};
InterstitialWidgets BuildInterstitialCanvas(const Ref<Texture2D>& image);

}  // namespace engine::detail
