#pragma once
// The world's light: the sun, low enough in the afternoon to model the cars' shapes, and the
// sky's ambient light (the renderer's spherical-harmonics ambient from the scene's sky).

#include "engine/core/game_object.hpp"

namespace game {

// Adds the sun to the active scene and returns it.
engine::Ref<engine::GameObject> BuildWorldLighting();

}  // namespace game
