#pragma once
// Plays clips, through SDL2_mixer. Play() starts the source's clip from its beginning (restarting
// it if it plays); PlayOneShot() plays another sound over whatever plays, without touching the
// clip; Stop() ends both. IsPlaying() is about Play() only and holds until a clip without Loop()
// has run its length (at Pitch()), counted on the engine's unscaled clock, so a test driving the
// frame loop sees the same answer as a listener; time under AudioListener::SetPause does not
// count.
//
//     auto source = car->AddComponent<AudioSource>();
//     source->SetClip(idleClip);
//     source->SetLoop(true);
//     source->Play();
//     source->PlayOneShot(hornClip, 0.8f);
//
// With no audio device (SDL_AUDIODRIVER=dummy in tests, or none at all) every call behaves the
// same; a device that cannot be opened is reported once as a warning and sound stays silent.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/core/component.hpp"

namespace engine {

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    const Ref<AudioClip>& Clip() const { return clip_; }
    // Changing the clip stops the playing one.
    void SetClip(Ref<AudioClip> clip);
    // 0..1, 1 by default.
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // Playback speed, 0.1..3; 1 by default. Takes effect at the next Play.
    float Pitch() const { return pitch_; }
    void SetPitch(float pitch);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop);
    // A muted source goes on playing, silently.
    bool Mute() const { return mute_; }
    void SetMute(bool mute);
    // Plays the clip when the component is enabled (off by default: scenes built in code set the
    // clip after adding the source).
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

    void Play();
    void PlayOneShot(const Ref<AudioClip>& clip, float volumeScale = 1.0f);
    void Stop();
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    // Seconds into the clip of Play(), 0 when not playing.
    float Time() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioListener;
    struct Voice {
        Ref<AudioClip> clip;
        int channel = -1;
        std::uint64_t id = 0;
        double start = 0.0;    // audio time it began, moved on by pauses of this source
        double length = 0.0;   // seconds at its pitch
        bool loop = false;
        float volumeScale = 1.0f;
    };
    void ApplyVolume();
    void ApplyPause();
    void StartVoice(const Ref<AudioClip>& clip, float volumeScale, bool main);
    void HaltVoice(const Voice& voice);
    bool Finished(const Voice& voice, double now) const;
    double Now() const;
    // Drops the one-shots that have ended.
    void Prune();

    Ref<AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = false;
    bool paused_ = false;
    double pausedAt_ = 0.0;
    std::optional<Voice> main_;
    std::vector<Voice> oneShots_;
};

}  // namespace engine
