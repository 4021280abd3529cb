// Sources and the listener on the dummy audio driver: what plays, for how long on the engine's
// clock, one-shots over the clip, stopping, muting and the global pause.

#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include "engine/audio/audio_listener.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_synth.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"

namespace {

using engine::AudioListener;
using engine::AudioSource;
using engine::AudioSynth;

// Gives each test one source on a new object. Scenes, the clock and the listener are static state,
// reset on both sides so that a pause or elapsed time does not reach the next test.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        AudioListener::Reset();
        source = engine::GameObject::Create("Speaker")->AddComponent<AudioSource>();
    }
    void TearDown() override {
        AudioListener::Reset();
        engine::SceneManager::Reset();
        engine::Time::Reset();
    }
    // Advances the engine's clock in frames of 0.1 s.
    static void Wait(float seconds) {
        // Adding 0.5 rounds to the nearest frame, since a product just under a whole number would
        // otherwise lose one: 0.6 s gives 6 frames, 1.1 s gives 11. No real time passes.
        for (int i = 0; i < int(seconds * 10.0f + 0.5f); ++i) engine::Time::BeginFrame(0.1);
    }
    static engine::Ref<engine::AudioClip> Clip(float seconds, const char* name = "Tone") {
        return AudioSynth::ToClip(name, AudioSynth::Tone(440, seconds));
    }
    // Channels of the mixer that are playing / paused right now.
    static int Playing() { return Mix_Playing(-1); }
    // SDL_mixer counts a paused channel as playing too, so Playing() includes the channels counted
    // here.
    static int Paused() { return Mix_Paused(-1); }

    engine::Ref<AudioSource> source;
};

TEST_F(AudioTest, AClipPlaysForItsLengthUnlessItLoops) {
    source->SetClip(Clip(1.0f));
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(Playing(), 1);
    Wait(0.6f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->Time(), 0.6f, 1e-3f);
    // 1.1 s in total, just past the end of the 1 s clip.
    Wait(0.5f);
    EXPECT_FALSE(source->IsPlaying());

    source->SetLoop(true);
    source->Play();
    Wait(5.0f);
    EXPECT_TRUE(source->IsPlaying());
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(Playing(), 0);
}

TEST_F(AudioTest, PlayRestartsAndChangingTheClipStopsIt) {
    source->SetClip(Clip(1.0f));
    source->Play();
    Wait(0.8f);
    // 0.8 s are gone. Without a restart the next 0.5 s would pass the end at 1.0 s.
    source->Play();
    Wait(0.5f);
    EXPECT_TRUE(source->IsPlaying()) << "the second Play started from the beginning";
    EXPECT_EQ(Playing(), 1) << "and replaced the first";
    source->SetClip(Clip(1.0f, "Other"));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(Playing(), 0);
    source->SetClip(nullptr);
    source->Play();
    EXPECT_FALSE(source->IsPlaying()) << "no clip, nothing plays";
}

TEST_F(AudioTest, OneShotsPlayOverTheClipAndStopEndsThemAll) {
    source->SetClip(Clip(2.0f));
    source->Play();
    source->PlayOneShot(Clip(0.3f, "Step"));
    source->PlayOneShot(Clip(0.3f, "Step"), 0.5f);
    // One channel for the clip and one for each one-shot.
    EXPECT_EQ(Playing(), 3);
    EXPECT_TRUE(source->IsPlaying());
    source->Stop();
    EXPECT_EQ(Playing(), 0);

    // A one-shot alone does not make the source's clip play.
    source->PlayOneShot(Clip(0.3f, "Step"));
    EXPECT_FALSE(source->IsPlaying());
    // A null clip is ignored: the count stays at the one channel started above.
    source->PlayOneShot(nullptr);
    EXPECT_EQ(Playing(), 1);
}

TEST_F(AudioTest, AMutedSourceGoesOnPlayingSilently) {
    source->SetClip(Clip(1.0f));
    source->SetVolume(0.5f);
    source->Play();
    // Searches for the channel the source was given, since the mixer has to be asked by number.
    // The bound ends the search if nothing plays, and the assertion then stops the test.
    int channel = 0;
    while (channel < 64 && !Mix_Playing(channel)) ++channel;
    ASSERT_LT(channel, 64);
    // A volume of -1 queries without changing anything. SDL_mixer's full volume is 128, so 0.5
    // reads as 64.
    EXPECT_EQ(Mix_Volume(channel, -1), 64);
    source->SetMute(true);
    EXPECT_EQ(Mix_Volume(channel, -1), 0);
    EXPECT_TRUE(source->IsPlaying());
    source->SetMute(false);
    EXPECT_EQ(Mix_Volume(channel, -1), 64);
}

TEST_F(AudioTest, PitchChangesHowLongAClipPlays) {
    source->SetClip(Clip(1.0f));
    // At double pitch the 1 s clip lasts 0.5 s: still playing at 0.4 s, over at 0.6 s.
    source->SetPitch(2.0f);
    source->Play();
    Wait(0.4f);
    EXPECT_TRUE(source->IsPlaying());
    Wait(0.2f);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioTest, TheGlobalPauseHoldsEverySoundAndItsTimeAlsoThoseStartedLater) {
    source->SetClip(Clip(1.0f));
    source->Play();
    Wait(0.5f);
    AudioListener::SetPause(true);
    EXPECT_EQ(Paused(), 1);
    auto later = engine::GameObject::Create("Later")->AddComponent<AudioSource>();
    later->SetClip(Clip(1.0f));
    later->Play();
    EXPECT_EQ(Paused(), 2) << "a sound started during the pause starts paused";
    // Far longer than either clip, so both would be over if time counted during the pause. After
    // the resume the first has 0.5 s left and the later one its full 1 s, so the checks at 0.6 s
    // and 1.1 s tell them apart.
    Wait(5.0f);
    EXPECT_TRUE(source->IsPlaying()) << "paused sounds still count as playing";
    EXPECT_TRUE(later->IsPlaying());
    AudioListener::SetPause(false);
    EXPECT_EQ(Paused(), 0);
    Wait(0.6f);
    EXPECT_FALSE(source->IsPlaying()) << "it had half a second left";
    EXPECT_TRUE(later->IsPlaying());
    Wait(0.5f);
    EXPECT_FALSE(later->IsPlaying());
}

TEST_F(AudioTest, APausedSourceStaysPausedThroughTheGlobalResume) {
    source->SetClip(Clip(1.0f));
    source->Play();
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    AudioListener::SetPause(true);
    AudioListener::SetPause(false);
    // The source's own pause is kept apart from the listener's, so lifting the global one leaves
    // this channel paused.
    EXPECT_EQ(Paused(), 1);
    // Time spent paused does not use up the clip: after UnPause it still takes the full 1 s.
    Wait(3.0f);
    source->UnPause();
    EXPECT_TRUE(source->IsPlaying());
    Wait(1.1f);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioTest, PlayOnAPausedSourceResumesItsOneShotsWhereTheyStopped) {
    source->PlayOneShot(Clip(2.0f, "Long"));
    source->Pause();
    Wait(5.0f);
    source->SetClip(Clip(30.0f));
    source->Play();
    EXPECT_EQ(Paused(), 0) << "Play starts afresh, not paused";
    // The paused one-shot has all of its 2 s still to play: the next one-shot keeps it.
    source->PlayOneShot(Clip(30.0f, "Step"));
    // The resumed one-shot, the clip and the new one-shot.
    EXPECT_EQ(Playing(), 3);
}

TEST_F(AudioTest, DisablingOrDestroyingASourceStopsItsSounds) {
    source->SetClip(Clip(1.0f));
    source->Play();
    source->PlayOneShot(Clip(1.0f, "Step"));
    // Disabling ends the clip and the one-shot rather than pausing them, so Play is called again
    // before destruction is tested.
    source->SetEnabled(false);
    EXPECT_EQ(Playing(), 0);
    source->SetEnabled(true);
    source->Play();
    engine::Object::DestroyImmediate(engine::RefTo(source->GameObject()));
    EXPECT_EQ(Playing(), 0);
}

TEST_F(AudioTest, PlayOnAwakeStartsTheClipWhenEnabled) {
    auto object = engine::GameObject::Create("Jingle");
    // Switched off before the component is added, so that the clip and the flag are in place when
    // activation enables the source.
    object->SetActive(false);
    auto jingle = object->AddComponent<AudioSource>();
    jingle->SetClip(Clip(1.0f));
    jingle->SetPlayOnAwake(true);
    EXPECT_FALSE(jingle->IsPlaying());
    object->SetActive(true);
    EXPECT_TRUE(jingle->IsPlaying());
}

}  // namespace
