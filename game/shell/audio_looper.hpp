#pragma once
// Music in two parts: A (the intro) plays once when the component starts; whenever neither A nor
// B plays, B starts again, so B repeats without end. A missing or silent intro lets B begin at
// once.

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"

namespace game {

class AudioLooper : public engine::Component {
public:
    engine::Ref<engine::AudioSource> audioSourceA;
    engine::Ref<engine::AudioSource> audioSourceB;

    void PlayAudioSourceA();
    void PlayAudioSourceB();

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
