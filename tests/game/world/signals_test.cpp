// Turn signals, hazard lights and their shared ticking, the keyboard blinker sounds, and the horn
// panel's buttons.

#include <vector>

#include "engine/audio/audio_listener.hpp"
#include "engine/audio/audio_synth.hpp"
#include "engine/core/log_capture.hpp"
#include "game/world/blink_sound.hpp"
#include "game/world/hazard_managerr.hpp"
#include "game/world/horn_manager.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {

// Checks blinking lamps, their tick sound and the horn buttons by calling handlers, injecting keys
// or raising clicks, then letting game time pass. Lamps are plain game objects that start
// inactive, so lit simply means active. The hazard manager's left, right and hazard modes share
// one audio source, which is why switching one off can silence another. Blink states are read
// between two switches, so being a frame early or late does not change the answer.
class SignalsTest : public worldtest::WorldTest {
public:
    static engine::Ref<engine::AudioClip> Clip(const char* name, float seconds = 0.1f) {
        // A new clip is made on each call, so comparing clips tells which sound was chosen.
        return engine::AudioSynth::ToClip(name, engine::AudioSynth::Tone(1000, seconds));
    }
    engine::Ref<game::HazardManagerr> MakeHazards() {
        auto object = engine::GameObject::Create("Signals");
        auto hazards = object->AddComponent<game::HazardManagerr>();
        hazards->leftSignalLights = {Lamp("LeftFront"), Lamp("LeftRear")};
        hazards->rightSignalLights = {Lamp("RightFront"), Lamp("RightRear")};
        hazards->hazardLights = {Lamp("Dash")};
        hazards->blinkerSound = object->AddComponent<engine::AudioSource>();
        hazards->blinkerClip = Clip("Tick");
        // The fields are filled before this first frame, so the component already has its lamps
        // and sound when it begins to run.
        Frames();
        return hazards;
    }
    // A list with some lamps lit and some dark fails for either value of shown, so this also
    // checks that the lamps switch together.
    static bool AllShown(const game::LampList& lamps, bool shown) {
        for (const auto& lamp : lamps)
            if (lamp->ActiveSelf() != shown) return false;
        return true;
    }
};

TEST_F(SignalsTest, SignalBlinksEveryIntervalWithALoopingTickAndStopsDark) {
    auto hazards = MakeHazards();
    hazards->OnLeftSignalButtonPressed();
    EXPECT_TRUE(hazards->isLeftSignalActive);
    EXPECT_TRUE(hazards->blinkerSound->IsPlaying());
    EXPECT_TRUE(hazards->blinkerSound->Loop());
    EXPECT_EQ(hazards->blinkerSound->Clip(), hazards->blinkerClip);
    for (bool lit : {true, false, true, false}) {
        // Lamps switch every 0.3 s. Half an interval before and after each check puts the checks
        // at 0.15, 0.45, 0.75 and 1.05 s, which read lit, dark, lit, dark.
        Seconds(0.15);
        EXPECT_TRUE(AllShown(hazards->leftSignalLights, lit));
        EXPECT_TRUE(AllShown(hazards->rightSignalLights, false));
        Seconds(0.15);
    }
    // This is 1.35 s after the start, inside the lit stretch from 1.2 to 1.5 s, so the press below
    // has to darken lamps that are on.
    Seconds(0.15);  // lit again
    hazards->OnLeftSignalButtonPressed();
    EXPECT_FALSE(hazards->isLeftSignalActive);
    EXPECT_TRUE(AllShown(hazards->leftSignalLights, false));
    EXPECT_FALSE(hazards->blinkerSound->IsPlaying());
    Seconds(1);
    EXPECT_TRUE(AllShown(hazards->leftSignalLights, false));
}

TEST_F(SignalsTest, HazardBlinksAllThreeListsInStep) {
    auto hazards = MakeHazards();
    hazards->OnHazardButtonPressed();
    for (bool lit : {true, false, true}) {
        Seconds(0.15);
        EXPECT_TRUE(AllShown(hazards->hazardLights, lit));
        EXPECT_TRUE(AllShown(hazards->leftSignalLights, lit));
        EXPECT_TRUE(AllShown(hazards->rightSignalLights, lit));
        Seconds(0.15);
    }
    hazards->OnHazardButtonPressed();
    EXPECT_FALSE(hazards->isHazardActive);
    // The hazard was switched off at 0.9 s, so this is 1.4 s on its clock. A blink routine still
    // running would have the lamps lit from 1.2 to 1.5 s and be caught here.
    Seconds(0.5);
    EXPECT_TRUE(AllShown(hazards->hazardLights, false));
    EXPECT_TRUE(AllShown(hazards->leftSignalLights, false));
    EXPECT_TRUE(AllShown(hazards->rightSignalLights, false));
    EXPECT_FALSE(hazards->blinkerSound->IsPlaying());
}

TEST_F(SignalsTest, SwitchingOffTheRightSignalUnderHazardSilencesTheSharedTickButHazardKeepsBlinking) {
    auto hazards = MakeHazards();
    hazards->OnRightSignalButtonPressed();
    hazards->OnHazardButtonPressed();
    Seconds(0.1);
    // Starting the hazard does not clear the right signal's flag, so this press takes the
    // switching-off path, and that stops the source the hazard is using too.
    hazards->OnRightSignalButtonPressed();  // the right signal was still marked active
    EXPECT_FALSE(hazards->blinkerSound->IsPlaying());
    EXPECT_TRUE(hazards->isHazardActive);
    // The hazard's own routines go on: hazard and left lamps keep blinking (lit 0-0.3 s, dark
    // 0.3-0.6 s, lit again after the hazard's start).
    Seconds(0.1);
    // Now 0.2 s after the hazard's start; the next two checks fall at 0.5 and 0.8 s. The right
    // lamps are left out, since their own signal was just switched off.
    EXPECT_TRUE(AllShown(hazards->hazardLights, true));
    EXPECT_TRUE(AllShown(hazards->leftSignalLights, true));
    Seconds(0.3);
    EXPECT_TRUE(AllShown(hazards->hazardLights, false));
    Seconds(0.3);
    EXPECT_TRUE(AllShown(hazards->hazardLights, true));
    // The blink routine does not start the tick again on later switches, so it stays silent while
    // the lamps go on.
    EXPECT_FALSE(hazards->blinkerSound->IsPlaying());
}

TEST_F(SignalsTest, ArrowKeysAreIgnoredWhileTheHazardBlinkerIsOnButHStillTurnsItOff) {
    auto object = engine::GameObject::Create("Blinkers");
    auto blink = object->AddComponent<game::BlinkSound>();
    blink->blinkerSound = object->AddComponent<engine::AudioSource>();
    blink->leftBlinkerClip = Clip("Left");
    blink->rightBlinkerClip = Clip("Right");
    blink->hazardBlinkerClip = Clip("Hazard");
    Frames();
    // One frame with the key down and one with it up, so that pressing the same key again counts
    // as a new press.
    auto press = [&](engine::KeyCode key) {
        engine::Input::InjectKey(key, true);
        Frames();
        engine::Input::InjectKey(key, false);
        Frames();
    };
    press(engine::KeyCode::LeftArrow);
    EXPECT_TRUE(blink->isLeftBlinkerOn);
    EXPECT_EQ(blink->blinkerSound->Clip(), blink->leftBlinkerClip);
    EXPECT_TRUE(blink->blinkerSound->IsPlaying());
    press(engine::KeyCode::LeftArrow);
    EXPECT_FALSE(blink->isLeftBlinkerOn);
    EXPECT_FALSE(blink->blinkerSound->IsPlaying());

    press(engine::KeyCode::H);
    EXPECT_TRUE(blink->isHazardBlinkerOn);
    EXPECT_EQ(blink->blinkerSound->Clip(), blink->hazardBlinkerClip);
    // Neither arrow may set its flag, change the clip or stop the sound while the hazard is on.
    press(engine::KeyCode::LeftArrow);
    press(engine::KeyCode::RightArrow);
    EXPECT_FALSE(blink->isLeftBlinkerOn);
    EXPECT_FALSE(blink->isRightBlinkerOn);
    EXPECT_EQ(blink->blinkerSound->Clip(), blink->hazardBlinkerClip);
    EXPECT_TRUE(blink->blinkerSound->IsPlaying());
    press(engine::KeyCode::H);
    EXPECT_FALSE(blink->isHazardBlinkerOn);
    EXPECT_FALSE(blink->blinkerSound->IsPlaying());
    // With the hazard off again the arrows respond at once; no lock stays behind.
    press(engine::KeyCode::RightArrow);
    EXPECT_TRUE(blink->isRightBlinkerOn);
}


TEST_F(SignalsTest, EachHornButtonLogsItsLineAndRestartsItsOwnSound) {
    auto object = engine::GameObject::Create("Horns");
    auto horn = object->AddComponent<game::HornManager>();
    for (int i = 0; i < game::HornManager::kButtons; ++i) {
        horn->buttons[std::size_t(i)] = MakeButton("Button" + std::to_string(i + 1));
        // There are fewer horns than buttons, so the buttons past kHorns get no sound.
        if (i < game::HornManager::kHorns) {
            auto source = engine::GameObject::Create("Horn" + std::to_string(i + 1))->AddComponent<engine::AudioSource>();
            source->SetClip(Clip("Horn", 1.0f));
            horn->clickSounds[std::size_t(i)] = source;
        }
    }
    Frames();
    engine::LogCapture log;
    horn->buttons[2]->OnClick().Raise();
    // Button texts count from 1, so index 2 logs 3. Comparing the whole list also proves that one
    // click logs one line.
    EXPECT_EQ(log.Texts(engine::LogLevel::Info), std::vector<std::string>{"Buton 3 Basıldı!"});
    EXPECT_TRUE(horn->clickSounds[2]->IsPlaying());
    EXPECT_FALSE(horn->clickSounds[0]->IsPlaying());
    // The clip lasts 1 s, so it is still playing here. Had the second click let it run on, its
    // time would be about 0.5 s and not near 0.
    Seconds(0.5);
    horn->buttons[2]->OnClick().Raise();
    EXPECT_LT(horn->clickSounds[2]->Time(), 0.05f);  // from its start again
    horn->buttons[6]->OnClick().Raise();  // the seventh has no action
    // Still the two lines from the third button's clicks; the seventh added none.
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 2u);

    // The source is taken away after the start, so its absence is noticed at the click. The
    // button's own line is logged all the same.
    horn->clickSounds[4] = {};
    horn->buttons[4]->OnClick().Raise();
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{"AudioSource is not assigned."});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Buton 5 Basıldı!"));
}

TEST_F(SignalsTest, WithOneOfTheSevenHornButtonsMissingNoneWorks) {
    // Each round builds a new panel with a different slot left empty, so the result cannot depend
    // on which button is absent.
    for (int missing = 0; missing < game::HornManager::kButtons; ++missing) {
        auto horn = engine::GameObject::Create("Horns")->AddComponent<game::HornManager>();
        for (int i = 0; i < game::HornManager::kButtons; ++i) {
            if (i != missing) horn->buttons[std::size_t(i)] = MakeButton("Button" + std::to_string(i + 1));
        }
        Frames();
        // Capturing begins after the first frame, so the count covers the clicks alone and not
        // what the component may log as it starts.
        engine::LogCapture log;
        for (const auto& button : horn->buttons)
            if (button) button->OnClick().Raise();
        EXPECT_EQ(log.Entries().size(), 0u) << "button " << missing + 1 << " missing";
    }
}

}  // namespace
