#pragma once
// A marker the scenes carry beside the ad manager (İnterstitial in the design, with the Turkish
// capital dotted I). It has no settings and does nothing.

#include "engine/core/component.hpp"

namespace game {

class Interstitial : public engine::Component {};

}  // namespace game
