/*
 * Tracks what a source plays by the clock instead of asking the device. Play and PlayOneShot both
 * reach StartVoice, which records the start and length of a Voice and asks the mixer for a
 * channel; main_ holds the voice of Play, oneShots_ the overlapping ones. Volume, mute and pause
 * changes are pushed to the channels of the voices held. The constructor enters the source in the
 * mixer's list of sources and the destructor takes it out, so that list holds plain pointers to
 * live sources.
 */
#include "engine/audio/audio_source.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_listener.hpp"
#include "engine/audio/detail/audio_mixer.hpp"

namespace engine {

AudioSource::AudioSource() { AudioMixer::Get().Sources().push_back(this); }

AudioSource::~AudioSource() {
    Stop();
    auto& sources = AudioMixer::Get().Sources();
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
}

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

// Stands still at pausedAt_ during the source's own pause, so no voice advances or finishes then.
double AudioSource::Now() const { return paused_ ? pausedAt_ : AudioListener::AudioTime(); }

bool AudioSource::Finished(const Voice& voice, double now) const {
    return !voice.loop && now - voice.start >= voice.length;
}

void AudioSource::SetClip(Ref<AudioClip> clip) {
    // Setting the same clip again leaves it playing. One-shots go on in either case.
    if (clip == clip_) return;
    if (main_) {
        HaltVoice(*main_);
        main_.reset();
    }
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void AudioSource::SetPitch(float pitch) { pitch_ = std::clamp(pitch, 0.1f, 3.0f); }

// Read when Play starts a voice; one already playing keeps its own copy.
void AudioSource::SetLoop(bool loop) { loop_ = loop; }

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    ApplyVolume();
}

// The factors multiply: source 0.5, listener 0.8 and a one-shot scale of 0.5 give 0.2. Muting
// sends 0 but leaves volume_ and the voices alone, so unmuting restores the level.
void AudioSource::ApplyVolume() {
    float base = mute_ ? 0.0f : volume_ * AudioListener::Volume();
    auto& mixer = AudioMixer::Get();
    if (main_) mixer.SetVolume(main_->channel, main_->id, base * main_->volumeScale);
    for (const Voice& voice : oneShots_) mixer.SetVolume(voice.channel, voice.id, base * voice.volumeScale);
}

void AudioSource::ApplyPause() {
    // Either pause holds the channels, so lifting one while the other lasts does not resume them.
    bool pause = paused_ || AudioListener::Pause();
    auto& mixer = AudioMixer::Get();
    if (main_) mixer.Pause(main_->channel, main_->id, pause);
    for (const Voice& voice : oneShots_) mixer.Pause(voice.channel, voice.id, pause);
}

// Needs a non-null clip. One-shots ignore pitch_ and loop_. A 3 second clip at pitch 1.5 gets a
// length of 2 seconds; pitch_ is at least 0.1, so the division is never by zero. The voice is kept
// even when the mixer returns -1, so its timing runs the same without sound.
void AudioSource::StartVoice(const Ref<AudioClip>& clip, float volumeScale, bool main) {
    Voice voice;
    voice.clip = clip;
    voice.id = AudioMixer::Get().NewVoiceId();
    voice.start = Now();
    float pitch = main ? pitch_ : 1.0f;
    voice.length = double(clip->Length()) / double(pitch);
    voice.loop = main && loop_;
    voice.volumeScale = volumeScale;
    float volume = (mute_ ? 0.0f : volume_ * AudioListener::Volume()) * volumeScale;
    bool silent = clip->SampleCount() == 0;
    if (!silent)
        voice.channel = AudioMixer::Get().Play(clip->DeviceChunk(pitch), voice.loop, voice.id, volume,
                                               paused_ || AudioListener::Pause());
    if (main) main_ = std::move(voice);
    else oneShots_.push_back(std::move(voice));
}

void AudioSource::HaltVoice(const Voice& voice) { AudioMixer::Get().Halt(voice.channel, voice.id); }

void AudioSource::Prune() {
    double now = Now();
    // Halts as it tests, because the device may still be playing when the clock says the voice is
    // over.
    auto ended = [&](const Voice& voice) {
        if (!Finished(voice, now)) return false;
        HaltVoice(voice);
        return true;
    };
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), ended), oneShots_.end());
    if (main_ && ended(*main_)) main_.reset();
}

void AudioSource::Play() {
    if (main_) {
        HaltVoice(*main_);
        main_.reset();
    }
    if (!clip_) return;
    // Play starts afresh, not paused; one-shots held by the pause go on from where they stopped.
    if (paused_) UnPause();
    StartVoice(clip_, 1.0f, true);
}

void AudioSource::PlayOneShot(const Ref<AudioClip>& clip, float volumeScale) {
    if (!clip) return;
    // Ended one-shots are dropped here, which keeps the list from growing with each new sound.
    Prune();
    StartVoice(clip, std::max(0.0f, volumeScale), false);
}

void AudioSource::Stop() {
    if (main_) HaltVoice(*main_);
    main_.reset();
    for (const Voice& voice : oneShots_) HaltVoice(voice);
    oneShots_.clear();
    if (paused_) paused_ = false;
}

void AudioSource::Pause() {
    if (paused_) return;
    pausedAt_ = AudioListener::AudioTime();
    paused_ = true;
    ApplyPause();
}

// Moves each start on by the time held. Paused at 10 and resumed at 14, a voice begun at 8 now
// counts from 12 and is still 2 seconds in. A one-shot started during the pause has start 10 and
// so begins at 14.
void AudioSource::UnPause() {
    if (!paused_) return;
    double held = AudioListener::AudioTime() - pausedAt_;
    if (main_) main_->start += held;
    for (Voice& voice : oneShots_) voice.start += held;
    paused_ = false;
    // Must follow the clearing of paused_, which ApplyPause reads.
    ApplyPause();
}

bool AudioSource::IsPlaying() const {
    if (!main_ || paused_) return false;
    return !Finished(*main_, Now());
}

float AudioSource::Time() const {
    if (!main_) return 0.0f;
    double elapsed = Now() - main_->start;
    // Wraps a loop into one pass: 5 seconds into a 2 second loop counts as 1.
    if (main_->loop && main_->length > 0) elapsed = std::fmod(elapsed, main_->length);
    if (!main_->loop && elapsed >= main_->length) return 0.0f;
    return float(elapsed * double(pitch_));
}

}  // namespace engine
