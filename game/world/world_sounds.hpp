#pragma once
// The world's sounds, synthesised at start (nothing is read from disk): four footsteps, the
// starter, the idle loop, the indicator tick and six horns.

#include <array>
#include <vector>

#include "engine/audio/audio_clip.hpp"

namespace game {

struct WorldSounds {
    std::vector<engine::Ref<engine::AudioClip>> footsteps;
    engine::Ref<engine::AudioClip> engineStart;
    engine::Ref<engine::AudioClip> idleLoop;
    engine::Ref<engine::AudioClip> tick;
    std::array<engine::Ref<engine::AudioClip>, 6> horns;

    static WorldSounds Synthesise();
};

}  // namespace game
