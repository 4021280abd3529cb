#pragma once
// The shell's music, synthesised by our own code (engine/audio's synthesiser): a short intro that
// swells into the first chord, and an eight-second loop of four chords with a bass line and an
// arpeggio, made to repeat without a click. The same on every run.

#include "engine/audio/audio_clip.hpp"

namespace game {

class ShellMusic {
public:
    static engine::Ref<engine::AudioClip> Intro();
    static engine::Ref<engine::AudioClip> Loop();
};

}  // namespace game
