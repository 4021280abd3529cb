#pragma once
// game/shell: the app's shell, its scenes "menu" and "game", their menus, sound switches, music
// and advertising. This header holds the shell's settings with values of our own: the maker's
// profile page, the two ad unit identifiers and the default ad server (the embedded reference
// service serves house ads under /ads/v1 of its own address).

namespace game::ShellSettings {

// Opened by the menu's profile button. A page of the project's own (a reserved example domain).
inline constexpr const char* kProfileUrl = "https://vellacor.example/maker";
// Ad unit of the bottom banner (`adUnitId`) and of the interstitial (`_adUnitId`).
inline constexpr const char* kBannerAdUnitId = "vellacor-banner-bottom";
inline constexpr const char* kInterstitialAdUnitId = "vellacor-interstitial-main";
// The path of the house-ad server under a reference service's address.
inline constexpr const char* kHouseAdPath = "/ads/v1";

}  // namespace game::ShellSettings
