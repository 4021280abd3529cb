#pragma once
// The ears of the scene and the switch of all sound. SetPause(true) pauses every sound, also
// those started while paused (they start paused and their time does not run); SetPause(false)
// resumes them where they were. IsPlaying() of a paused source stays true. Volume scales every
// source. Both are global and hold across scenes, as in a game engine of this kind; the
// component marks the camera that hears (there is no 3D panning, so it needs no settings).
//
//     AudioListener::SetPause(true);   // the mute button of the app

#include "engine/core/component.hpp"

namespace engine {

class AudioListener : public Component {
public:
    static bool Pause();
    static void SetPause(bool pause);
    // 0..1, 1 by default.
    static float Volume();
    static void SetVolume(float volume);

    // Seconds of unscaled time spent outside the global pause (the clock of sources).
    static double AudioTime();
    // Stops every sound and clears the pause and volume (between tests).
    static void Reset();
};

}  // namespace engine
