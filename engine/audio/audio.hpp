#pragma once
// engine/audio, its front page and section index.
// Sound: clips, sources, the listener's pause and sounds made in code, on SDL2_mixer.
//
// Include this header for the whole module, or one section for a part of it:
//   audio_clip.hpp      A sound held in memory: interleaved float samples (-1..1) with a …
//   audio_listener.hpp  The ears of the scene and the switch of all sound
//   audio_source.hpp    Plays clips, through SDL2_mixer
//   audio_synth.hpp     A small synthesiser for the app's own sounds: tones, sweeps and …

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_listener.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_synth.hpp"
