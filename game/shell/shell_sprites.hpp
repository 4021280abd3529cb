#pragma once
// The shell's pictures, drawn by our own code and offered as resources by name: "mute" (a
// speaker struck through), "unmute" (a speaker with sound waves), "triangle" (the side panel's
// handle, pointing left), "triangle-right" and "car" (a side view for the car cards). White on
// transparent, so an Image's colour tints them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/ui/sprite.hpp"

namespace game {

class ShellSprites {
public:
    static constexpr int kSize = 96;

    // Registers the sprites with engine::Resources (again after Resources::Reset()).
    static void Register();
    // RGBA pixels of one picture, top row first; empty for an unknown name.
    static std::vector<std::uint8_t> Paint(std::string_view name);
    static engine::Ref<engine::Sprite> Make(std::string_view name);
};

}  // namespace game
