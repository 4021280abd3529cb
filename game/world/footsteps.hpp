#pragma once
// One footstep: a clip picked uniformly from the list, played once over whatever the source
// plays. An empty list or no source plays nothing.

#include <random>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"

namespace game {

using ClipList = std::vector<engine::Ref<engine::AudioClip>>;

inline void PlayFootstep(const engine::Ref<engine::AudioSource>& source, const ClipList& clips,
                         std::minstd_rand& random) {
    if (clips.empty() || !source) return;
    std::uniform_int_distribution<std::size_t> pick(0, clips.size() - 1);
    source->PlayOneShot(clips[pick(random)]);
}

}  // namespace game
