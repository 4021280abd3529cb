// Sound switches, the music looper, the side panel, the paint picker and the console clearing.

#include <cmath>

#include "engine/audio/audio_source.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/shader.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/shell/audio_looper.hpp"
#include "game/shell/audio_manager.hpp"
#include "game/shell/console_clear.hpp"
#include "game/shell/mute_button.hpp"
#include "game/shell/rgb_color_picker_with_panel.hpp"
#include "game/shell/ui_manager.hpp"
#include "shell_fixture.hpp"

namespace shell_test {
namespace {

using engine::LogLevel;

// Covers the sound, panel, paint and console components, mostly built by hand and stepped frame by
// frame. References between objects are set inside a build scope or before the first frame, as the
// components read them when they start; each test then runs at least one frame before it checks
// the start state. Pausing goes through the one global audio listener and sprites come from the
// global resource registry, so loops over several cases must restore both. Clip makes a mono clip
// of known length: 0.5 seconds at 8000 samples per second gives 4000 equal samples.
engine::Ref<engine::AudioClip> Clip(float seconds) {
    std::vector<float> samples(std::size_t(seconds * 8000), 0.1f);
    return engine::AudioClip::Create("clip", samples, 1, 8000);
}

// With zero seconds the source gets no clip at all, which the looper test uses as a case of its
// own.
engine::Ref<engine::AudioSource> Source(const std::string& name, float seconds, bool loop = false) {
    auto source = engine::GameObject::Create(name)->AddComponent<engine::AudioSource>();
    if (seconds > 0) source->SetClip(Clip(seconds));
    source->SetLoop(loop);
    return source;
}

// Two kinds of silence are kept apart: AudioManager sets the mute flag of its one source, while
// MuteButton pauses the global listener and so affects sounds it has no reference to.
TEST_F(ShellTest, AudioManagerSilencesItsSourceAloneWhileMuteButtonPausesEverySoundEvenLaterOnes) {
    engine::Ref<game::AudioManager> manager;
    engine::Ref<game::MuteButton> mute;
    engine::Ref<engine::AudioSource> music, engineSound;
    {
        engine::BuildScope scope;
        auto canvas = engine::UiFactory::CreateCanvas();
        music = Source("Music", 5, true);
        engineSound = Source("Engine", 5, true);
        // The manager sits on the same object as its source, and its two buttons take turns: only
        // the one that can act is shown.
        manager = music->GameObject().AddComponent<game::AudioManager>();
        manager->audioSource = music;
        manager->muteButton = engine::UiFactory::CreateButton("MuteButton", canvas->GameObject(), "MUTE");
        manager->unmuteButton = engine::UiFactory::CreateButton("UnmuteButton", canvas->GameObject(), "UNMUTE");
        auto image = engine::UiFactory::CreatePanel("GlobalMuteButton", canvas->GameObject(), {56, 56}, {1, 1, 1, 1});
        image->GetComponent<engine::RectTransform>()->SetAnchoredPosition({300, 200});  // clear of the pair
        mute = image->GameObject().AddComponent<game::MuteButton>();
    }
    music->Play();
    engineSound->Play();
    // One frame lets the components start, which is when the visible button and the first sprite
    // are chosen.
    Ui().Step(1);
    EXPECT_TRUE(manager->muteButton->GameObject().ActiveSelf());
    EXPECT_FALSE(manager->unmuteButton->GameObject().ActiveSelf());
    ASSERT_TRUE(mute->buttonImage);
    // The sprite shows the present state, not what a press would do: unmuteSprite while sound is
    // on, muteSprite while it is off.
    EXPECT_EQ(mute->buttonImage->Sprite(), mute->unmuteSprite);
    EXPECT_FALSE(engine::AudioListener::Pause());  // untouched at start

    Ui().Click("MuteButton");
    EXPECT_TRUE(music->Mute());
    // The engine sound has no manager, so its flag and the listener must both be left alone by
    // this click.
    EXPECT_FALSE(engineSound->Mute());
    EXPECT_FALSE(engine::AudioListener::Pause());
    EXPECT_FALSE(manager->muteButton->GameObject().ActiveSelf());
    EXPECT_TRUE(manager->unmuteButton->GameObject().ActiveSelf());
    Ui().Click("UnmuteButton");
    EXPECT_FALSE(music->Mute());
    EXPECT_TRUE(manager->muteButton->GameObject().ActiveSelf());

    mute->ToggleMute();
    EXPECT_TRUE(mute->isMuted);
    EXPECT_TRUE(engine::AudioListener::Pause());
    EXPECT_EQ(mute->buttonImage->Sprite(), mute->muteSprite);
    // A sound started while muted is paused too: its time does not run.
    auto later = Source("Horn", 2);
    later->Play();
    Advance(1);
    EXPECT_FLOAT_EQ(later->Time(), 0.0f);
    // A paused source still counts as playing. Code that waits for a sound to end can't take
    // IsPlaying as proof that time is passing.
    EXPECT_TRUE(later->IsPlaying());

    mute->ToggleMute();
    EXPECT_FALSE(mute->isMuted);
    EXPECT_FALSE(engine::AudioListener::Pause());
    EXPECT_EQ(mute->buttonImage->Sprite(), mute->unmuteSprite);
    EXPECT_EQ(mute->unmuteSprite->Name(), "unmute");
    Advance(0.5);
    // Half a second has run since the pause ended, so the time is near 0.5. The limit of 0.4
    // leaves room for a frame's delay, and the 2 second clip is far from its end.
    EXPECT_GT(later->Time(), 0.4f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// Each case removes one or more parts, then checks the errors logged at start and the result of
// one toggle. A toggle that fails must change neither the flag nor the listener.
TEST_F(ShellTest, MuteButtonReportsEachMissingPartAndKeepsWorkingWithTheRest) {
    struct Case {
        const char* name;
        bool image;
        std::vector<const char*> sprites;
        std::vector<std::string> startErrors;
        std::string toggleError;  // empty: the toggle works
    };
    // The first toggle goes from sound on to muted and needs the mute sprite. That is why a
    // missing unmute sprite is reported at start but still lets this toggle work. The errors are
    // compared in order, unmute before mute.
    const std::vector<Case> cases = {
        {"no image", false, {"mute", "unmute"}, {"Image component not found on this GameObject!"},
         "buttonImage is null in ToggleMute."},
        {"no mute sprite", true, {"unmute"}, {"Mute sprite not found in Resources folder!"},
         "One of the sprites is null in ToggleMute."},
        {"no unmute sprite", true, {"mute"}, {"Unmute sprite not found in Resources folder!"}, ""},
        {"no sprites", true, {}, {"Unmute sprite not found in Resources folder!", "Mute sprite not found in Resources folder!"},
         "One of the sprites is null in ToggleMute."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has registered the shell sprites already. They must be dropped so that only
        // the sprites listed in this case can be found.
        engine::Resources::Reset();
        for (const char* name : c.sprites) {
            std::string n = name;
            // The loader captures its own copy of the name, as it is kept in the registry after
            // the local string has gone.
            engine::Resources::Register(n, [n] { return engine::Ref<engine::Object>(game::ShellSprites::Make(n)); });
        }
        log.Clear();
        auto object = engine::GameObject::Create("Mute");
        if (c.image) object->AddComponent<engine::Image>();
        auto mute = object->AddComponent<game::MuteButton>();
        // The start errors are logged in this frame. The log is cleared after they are checked so
        // that the toggle's own error can be compared alone.
        loop.RunFrame(0.02);
        EXPECT_EQ(log.Texts(LogLevel::Error), c.startErrors);
        log.Clear();
        mute->ToggleMute();
        if (c.toggleError.empty()) {
            EXPECT_TRUE(mute->isMuted);
            EXPECT_TRUE(engine::AudioListener::Pause());
            EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        } else {
            EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{c.toggleError});
            // The flag and the listener must agree after a failure too. If only one had changed,
            // the next press would work the wrong way round.
            EXPECT_FALSE(mute->isMuted);
            EXPECT_FALSE(engine::AudioListener::Pause());
        }
        // A pause left over from a working toggle would make the next case's button start as
        // muted, as the next test shows.
        engine::AudioListener::Reset();
        engine::Object::DestroyImmediate(object);
    }
}

TEST_F(ShellTest, AButtonOfASceneOpenedWhileSoundIsPausedShowsMutedAndOnePressResumes) {
    // The pause is set before the button exists, as if an earlier scene had left the sound off.
    engine::AudioListener::SetPause(true);
    auto object = engine::GameObject::Create("Mute");
    object->AddComponent<engine::Image>();
    auto mute = object->AddComponent<game::MuteButton>();
    loop.RunFrame(0.02);
    // The button takes its state from the listener when it starts. Had it assumed sound was on,
    // the first press would have paused again and a second one would be needed.
    EXPECT_TRUE(mute->isMuted);
    EXPECT_EQ(mute->buttonImage->Sprite(), mute->muteSprite);
    EXPECT_TRUE(engine::AudioListener::Pause());
    mute->ToggleMute();
    EXPECT_FALSE(engine::AudioListener::Pause());
}

// Source A is the intro and B the loop. Without a source A, or with one that has no clip, there is
// nothing to wait for and B starts in the first frame.
TEST_F(ShellTest, TheLooperPlaysTheIntroOnceThenRepeatsTheLoopAndStartsTheLoopAtOnceWithoutAnIntro) {
    struct Case {
        const char* name;
        bool introSource;
        float introSeconds;  // 0: a source without a clip
    };
    for (const Case& c : {Case{"intro", true, 1.0f}, Case{"intro source without a clip", true, 0.0f},
                          Case{"no intro source", false, 0.0f}}) {
        SCOPED_TRACE(c.name);
        engine::Ref<game::AudioLooper> looper;
        engine::Ref<engine::AudioSource> a, b;
        {
            // Both sources are handed over before the scope closes, so the looper finds them when
            // it starts.
            engine::BuildScope scope;
            if (c.introSource) a = Source("A", c.introSeconds);
            b = Source("B", 0.5f);
            looper = engine::GameObject::Create("Looper")->AddComponent<game::AudioLooper>();
            looper->audioSourceA = a;
            looper->audioSourceB = b;
        }
        loop.RunFrame(0.05);
        const bool hasIntro = c.introSeconds > 0;
        // The reference is tested first because the last case has no source A to ask.
        EXPECT_EQ(a && a->IsPlaying(), hasIntro);
        EXPECT_EQ(b->IsPlaying(), !hasIntro);
        if (hasIntro) {
            // With the first frame this makes 0.85 seconds, still inside the 1 second intro. The
            // next 0.3 bring it to 1.15, when A must have ended and B taken over.
            Advance(0.8, 0.05);
            EXPECT_FALSE(b->IsPlaying());  // not over the intro
            Advance(0.3, 0.05);
            EXPECT_FALSE(a->IsPlaying());
            EXPECT_TRUE(b->IsPlaying());
        }
        // B keeps coming back, A never again.
        for (int turn = 0; turn < 4; ++turn) {
            // Clip B lasts 0.5 seconds and was created without looping. Four turns of 0.45 make
            // 1.8 seconds, so B has to be kept going past its end several times to pass every
            // check.
            Advance(0.45, 0.05);
            EXPECT_TRUE(b->IsPlaying()) << "turn " << turn;
            if (a) {
                EXPECT_FALSE(a->IsPlaying());
            }
        }
        // The looper and its sources are removed so that the next case starts with an empty scene.
        engine::SceneManager::ActiveScene().DestroyAll();
    }
}

TEST_F(ShellTest, TheSidePanelOpensWithTheButtonTurnedAndTwiceReturnsItClosed) {
    engine::Ref<game::UIManager> manager;
    engine::Ref<engine::GameObject> panel;
    {
        engine::BuildScope scope;
        auto canvas = engine::UiFactory::CreateCanvas();
        panel = engine::RefTo(
            engine::UiFactory::CreatePanel("RightPanel", canvas->GameObject(), {400, 600}, {0, 0, 0, 1})->GameObject());
        auto button = engine::UiFactory::CreateButton("TriangleButton", canvas->GameObject(), ">", {56, 56});
        manager = engine::GameObject::Create("UIManager")->AddComponent<game::UIManager>();
        manager->triangleButton = button;
        manager->rightPanel = panel;
        manager->triangleButtonTransform = button->GetComponent<engine::RectTransform>();
        // The button starts at a position and angle that match neither the open nor the closed
        // state. The first checks therefore prove that the manager itself sets the closed pose.
        manager->triangleButtonTransform->SetAnchoredPosition({300, 300});
        manager->triangleButtonTransform->Transform().SetLocalEulerAngles({0, 0, 45});
    }
    Ui().Step(1);
    auto& rect = *manager->triangleButtonTransform;
    // The angle is read afresh on each call, since every click turns the button.
    auto angle = [&] { return rect.Transform().LocalEulerAngles().z; };
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(rect.AnchoredPosition(), glm::vec2(50, -50));
    EXPECT_NEAR(angle(), 0.0f, 1e-3f);

    Ui().Click("TriangleButton");
    EXPECT_TRUE(manager->isPanelVisible);
    EXPECT_TRUE(panel->ActiveSelf());
    // Opening moves the button from 50 to -50 across and gives it a half turn, while its height
    // stays the same.
    EXPECT_EQ(rect.AnchoredPosition(), glm::vec2(-50, -50));
    EXPECT_NEAR(angle(), 180.0f, 1e-3f);

    Ui().Click("TriangleButton");
    EXPECT_FALSE(manager->isPanelVisible);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(rect.AnchoredPosition(), glm::vec2(50, -50));
    // Two half turns may be reported as 360 rather than 0, and the remainder accepts either.
    EXPECT_NEAR(std::fmod(angle(), 360.0f), 0.0f, 1e-3f);
}

// The label and the paint use the same slider value differently: the label drops the fraction, and
// the material gets the value divided by 255 with nothing lost.
TEST_F(ShellTest, APaintSliderAt127Point6Shows127AndPaintsTheExactFraction) {
    engine::Ref<game::RGBColorPickerWithPanel> picker;
    {
        engine::BuildScope scope;
        auto canvas = engine::UiFactory::CreateCanvas();
        auto& root = canvas->GameObject();
        auto group = engine::UiFactory::CreatePanel("ColorPanel", root, {300, 200}, {0, 0, 0, 1})
                         ->GameObject()
                         .AddComponent<engine::CanvasGroup>();
        picker = engine::GameObject::Create("Picker")->AddComponent<game::RGBColorPickerWithPanel>();
        picker->carMaterial = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kLit));
        // The loop goes over the addresses of the picker's slider fields, so each new slider is
        // stored straight into the picker. The range must reach 255 for the values set below.
        for (auto* slot : {&picker->redSlider, &picker->greenSlider, &picker->blueSlider}) {
            *slot = engine::UiFactory::CreateSlider("Slider", group->GameObject());
            (*slot)->SetMaxValue(255);
        }
        picker->redValueText = engine::UiFactory::CreateLabel("Red", group->GameObject(), "");
        picker->greenValueText = engine::UiFactory::CreateLabel("Green", group->GameObject(), "");
        picker->blueValueText = engine::UiFactory::CreateLabel("Blue", group->GameObject(), "");
        picker->colorPanelCanvasGroup = group;
    }
    loop.RunFrame(0.02);
    EXPECT_EQ(picker->redValueText->Text(), "0");
    EXPECT_FLOAT_EQ(picker->colorPanelCanvasGroup->Alpha(), 0.0f);  // closed at start
    // A closed panel is transparent but its object stays active, so it must also stop blocking
    // raycasts or it would catch presses meant for what lies behind it.
    EXPECT_FALSE(picker->colorPanelCanvasGroup->BlocksRaycasts());

    picker->redSlider->SetValue(127.6f);
    picker->blueSlider->SetValue(255.0f);
    // Rounding would give 128 here. No frame runs after SetValue, so labels and material are
    // updated by the slider's change itself.
    EXPECT_EQ(picker->redValueText->Text(), "127");
    EXPECT_EQ(picker->blueValueText->Text(), "255");
    const auto color = picker->carMaterial->GetColor(game::RGBColorPickerWithPanel::kColorProperty);
    // 127.6 / 255 is about 0.5004, while the shown 127 would give about 0.4980. The paint must not
    // be worked out from the label's number.
    EXPECT_FLOAT_EQ(color.r, 127.6f / 255.0f);
    EXPECT_FLOAT_EQ(color.g, 0.0f);
    EXPECT_FLOAT_EQ(color.b, 1.0f);
    EXPECT_FLOAT_EQ(color.a, 1.0f);

    // Opening has to switch three things together: visibility, interaction and raycast blocking.
    picker->ToggleColorPanel();
    EXPECT_TRUE(picker->isPanelOpen);
    EXPECT_FLOAT_EQ(picker->colorPanelCanvasGroup->Alpha(), 1.0f);
    EXPECT_TRUE(picker->colorPanelCanvasGroup->Interactable());
    EXPECT_TRUE(picker->colorPanelCanvasGroup->BlocksRaycasts());
}

TEST_F(ShellTest, TheConsoleIsClearedOncePerInterval) {
    engine::GameObject::Create("ConsoleClear")->AddComponent<game::ConsoleClear>();
    // These are 26 frames of 0.1 seconds. Two clears mean two whole intervals have passed and a
    // third is unfinished; clearing in every frame would give 26.
    Advance(2.6, 0.1);
    EXPECT_EQ(log.ClearCount(), 2u);
}

}  // namespace
}  // namespace shell_test
