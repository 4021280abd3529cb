// The generator's key test, catalogue load, state machine and observable inputs: every setter's
// raising rule, the key situations and the states they end in, single-flight loading, disabled
// styles, and restoring the inputs from a saved asset.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/log_capture.hpp"
#include "generator_fixture.hpp"
#include "generator_test_support.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

using namespace generator_test;
using vellacor::SkyboxModel;
using vellacor::SkyboxStylePtr;

namespace {

// Reduces a style list to its Ids in list order, so comparing two results checks order and
// duplicates as well as membership. Entries are dereferenced, so a list passed here must not hold
// a null style.
std::vector<std::int32_t> Ids(const std::vector<SkyboxStylePtr>& styles) {
    std::vector<std::int32_t> ids;
    for (const auto& style : styles) ids.push_back(style->Id());
    return ids;
}

}  // namespace

// ---- Observable inputs ----

TEST_F(GeneratorTest, EachSetterRaisesOnlyWhenTheValueChanges) {
    // A row may call several setters, and raises is the total of property-change events over all
    // of them. "Lake" followed by "lake" gives 2 because letter case counts as a difference, while
    // two separate style objects with Id 101 give 1 because styles are compared by Id.
    struct Case {
        const char* name;
        std::function<void(Generator&)> act;
        int raises;
    };
    // Made once, outside the rows, so that both SetRemixImage calls of one row pass the same
    // object. That row captures it by reference, so it has to stay alive until the loop below is
    // done.
    auto image = SolidTexture(8, 4, 10, 20, 30);
    const std::vector<Case> cases = {
        {"same prompt", [](Generator& g) { g.SetPrompt(""); }, 0},
        {"new prompt", [](Generator& g) { g.SetPrompt("a quiet lake"); }, 1},
        {"prompt differing in letter case only",
         [](Generator& g) { g.SetPrompt("Lake"); g.SetPrompt("lake"); }, 2},
        {"same negative text", [](Generator& g) { g.SetNegativeText(""); }, 0},
        {"new negative text", [](Generator& g) { g.SetNegativeText("fog"); }, 1},
        {"same seed", [](Generator& g) { g.SetSeed(0); }, 0},
        {"new seed", [](Generator& g) { g.SetSeed(7); }, 1},
        {"same enhance-prompt flag", [](Generator& g) { g.SetEnhancePrompt(true); }, 0},
        {"new enhance-prompt flag", [](Generator& g) { g.SetEnhancePrompt(false); }, 1},
        {"same remix flag", [](Generator& g) { g.SetRemix(false); }, 0},
        {"new remix flag", [](Generator& g) { g.SetRemix(true); }, 1},
        {"same model version", [](Generator& g) { g.SetModelVersion(SkyboxModel::Model3); }, 0},
        {"new model version (list rebuilt, selection cleared)",
         [](Generator& g) { g.SetModelVersion(SkyboxModel::Model2); }, 2},
        {"no style over no style", [](Generator& g) { g.SetSelectedStyle(nullptr); }, 0},
        {"a style", [](Generator& g) { g.SetSelectedStyle(Style(101)); }, 1},
        {"another object with the same Id",
         [](Generator& g) { g.SetSelectedStyle(Style(101)); g.SetSelectedStyle(Style(101)); }, 1},
        {"no image over no image", [](Generator& g) { g.SetRemixImage(nullptr); }, 0},
        {"the same image twice", [&](Generator& g) { g.SetRemixImage(image); g.SetRemixImage(image); }, 1},
        {"view remix image, same value", [](Generator& g) { g.SetViewRemixImage(false); }, 1},
        {"send negative text", [](Generator& g) { g.SetSendNegativeText(false); }, 0},
        {"scene settings",
         [](Generator& g) {
             // The row's count covers all four calls together, so a single raise from one of them
             // would fail it.
             g.SetSkyboxMesh(nullptr);
             g.SetSkyboxMaterialTemplate(nullptr);
             g.SetDepthMaterialTemplate(nullptr);
             g.SetCubemapComputeShader(nullptr);
         },
         0},
        {"editor change", [](Generator& g) { g.EditorPropertyChanged(); }, 1},
        {"active list rebuilt", [](Generator& g) { g.UpdateActiveStyleList(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "same value" rows lean on a new generator's defaults, such as an empty prompt, seed
        // 0 and Model3. With one generator for all rows, a value left by an earlier row would turn
        // a no-change into a change.
        BuildScene();
        // Attached after the scene is built and before the act, so that only the row's own calls
        // are counted.
        Events events(*generator);
        c.act(*generator);
        EXPECT_EQ(events.propertyChanges, c.raises);
        // Changing an input must leave the state machine and the last error alone, even in the
        // rows that raise twice.
        EXPECT_TRUE(events.states.empty());
        EXPECT_EQ(events.errorChanges, 0);
    }
}

// An Id of 0 stands for no choice: the setter takes the style object, but the getter then gives
// null. The second half shows that this does not stick, since 102 can be selected right
// afterwards.
TEST_F(GeneratorTest, SelectedStyleWithIdZeroReadsAsNone) {
    BuildScene();
    generator->SetSelectedStyle(Style(101));
    generator->SetSelectedStyle(Style(0));  // "All Styles"
    EXPECT_EQ(generator->SelectedStyle(), nullptr);
    generator->SetSelectedStyle(Style(102));
    ASSERT_NE(generator->SelectedStyle(), nullptr);
    EXPECT_EQ(generator->SelectedStyle()->Id(), 102);
}

// The zero-raise rows of the setter test depend on these starting values. If the default model or
// the enhance-prompt flag changes here, the matching "same" rows there must change too.
TEST_F(GeneratorTest, StartsWithoutKeyAndWithoutProgress) {
    BuildScene();
    EXPECT_EQ(generator->CurrentState(), State::NeedApiKey);
    // A negative value means that nothing is running, which keeps it apart from a run that stands
    // at 0 percent.
    EXPECT_EQ(generator->PercentageCompleted(), -1.0f);
    EXPECT_EQ(generator->ModelVersion(), SkyboxModel::Model3);
    EXPECT_TRUE(generator->EnhancePrompt());
    EXPECT_TRUE(generator->SendNegativeText());
    EXPECT_EQ(generator->CubemapFaceSize(), 2048);
    EXPECT_TRUE(generator->StyleFamilies().empty());
    EXPECT_FALSE(generator->HasSkyboxMetadata());
    EXPECT_FALSE(generator->CanRemix());
    EXPECT_THROW(generator->SetCubemapFaceSize(0), std::invalid_argument);
}

// ---- Key test and catalogue load ----

TEST_F(GeneratorTest, KeySituationsEndInTheirStates) {
    // One service runs through all the rows. Only the shared SDK state and the scene are made anew
    // for each.
    StartService();
    const std::string keyText(Generator::ApiKeyErrorText);
    struct Case {
        const char* name;
        std::function<void(Generator&)> arrange;
        State state;
        std::string error;
        // The whole sequence, compared with its order and repeats. A new generator already stands
        // at NeedApiKey, yet the first two rows expect that state twice, so the event also fires
        // when the current state is entered again.
        std::vector<State> raised;
        bool logsError;
    };
    const std::vector<Case> cases = {
        {"no configuration and no client", [](Generator&) {}, State::NeedApiKey, keyText,
         {State::NeedApiKey, State::NeedApiKey}, true},
        {"only the process-wide configuration (the key test reads the component's)",
         [&](Generator&) { Generator::SetConfiguration(ServiceConfiguration()); }, State::NeedApiKey,
         keyText, {State::NeedApiKey, State::NeedApiKey}, true},
        {"a key of spaces", [](Generator& g) { g.SetConfigurationAsset(vellacor::VellacorConfiguration("   ")); },
         State::NeedApiKey, "", {State::NeedApiKey}, false},
        {"a key the service rejects (403)",
         [&](Generator& g) { g.SetConfigurationAsset(ServiceConfiguration("not-a-key")); }, State::NeedApiKey,
         keyText, {State::NeedApiKey}, true},
        {"a shared client already marked as rejected",
         [&](Generator&) {
             // The component has no configuration in this row, just as in the first one, but the
             // flag on the shared client decides the outcome: NeedApiKey is raised once here
             // instead of twice.
             auto client = std::make_shared<vellacor::VellacorClient>(ServiceConfiguration());
             client->SetHasValidAuthentication(false);
             Generator::SetVellacorClient(client);
         },
         State::NeedApiKey, keyText, {State::NeedApiKey}, true},
        {"a service that cannot be reached (logged, state kept)",
         [](Generator& g) {
             // The key is not blank, so the load gets as far as a request and fails on the
             // connection. That says nothing about the key, hence no raised state and an empty
             // LastError, with only the log telling of the failure.
             g.SetConfigurationAsset(vellacor::VellacorConfiguration("key", "http://127.0.0.1:1"));
         },
         State::NeedApiKey, "", {}, true},
        {"a good key", [&](Generator& g) { g.SetConfigurationAsset(ServiceConfiguration()); }, State::Ready, "",
         {State::Ready}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The static configuration and client outlive a generator. Without the reset, the
        // configuration from the second row or the rejected client from the fifth would leak into
        // the rows after them. It comes before BuildScene so that the new generator starts from
        // the cleared state.
        support::ResetSdkSharedState();
        BuildScene();
        c.arrange(*generator);
        // Events and log both start after the arranging, so they hold only what the load itself
        // causes.
        Events events(*generator);
        engine::LogCapture log;
        Await(generator->LoadAsync());
        EXPECT_EQ(generator->CurrentState(), c.state);
        EXPECT_EQ(generator->LastError(), c.error);
        EXPECT_EQ(events.states, c.raised);
        // Compares whether anything was logged as an error, not how many lines there were.
        EXPECT_EQ(log.Count(engine::LogLevel::Error) > 0, c.logsError);
        // Ties the active list to the state: a load that ends anywhere but Ready must leave it
        // empty.
        EXPECT_EQ(generator->StyleFamilies().empty(), c.state != State::Ready);
    }
}

TEST_F(GeneratorTest, ARejectedKeyMarksTheSharedClientSoTheNextTestFailsAtOnce) {
    StartService();
    BuildScene();
    generator->SetConfigurationAsset(ServiceConfiguration("not-a-key"));
    Await(generator->LoadAsync());
    // The load has put its client in the process-wide place, and the rejection is remembered there
    // rather than on the generator.
    auto client = Generator::VellacorClient();
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->HasValidAuthentication());

    // A new recorder, so that the NeedApiKey raised by the load above is not counted with the one
    // from the check below.
    Events events(*generator);
    // Answers without an Await or a step of the loop, since the mark on the client already settles
    // the result.
    EXPECT_FALSE(generator->CheckApiKeyValid());
    EXPECT_EQ(events.states, std::vector<State>{State::NeedApiKey});
    EXPECT_EQ(generator->LastError(), Generator::ApiKeyErrorText);
}

TEST_F(GeneratorTest, LoadClearsAnEarlierErrorAndEntersReady) {
    StartService();
    BuildScene();
    // Set before the recorder is attached, so errorChanges counts the clearing alone: 1, not 2.
    generator->SetError("earlier");
    generator->SetConfigurationAsset(ServiceConfiguration());
    Events events(*generator);
    generator->Load();
    // There is no task to await after Load, so the test drives the loop until the state shows that
    // the load is done.
    ASSERT_TRUE(RunUntil([&] { return generator->CurrentState() == State::Ready; }));
    EXPECT_EQ(generator->LastError(), "");
    EXPECT_EQ(events.errorChanges, 1);
    EXPECT_EQ(events.propertyChanges, 1);  // the active list
}

TEST_F(GeneratorTest, DisabledFamiliesAreLeftOutOfEveryList) {
    StartService();
    BuildScene();
    generator->SetConfigurationAsset(ServiceConfiguration());
    Await(generator->LoadAsync());
    ASSERT_EQ(generator->CurrentState(), State::Ready);

    // The service's Model 2 menu carries the disabled family 2002 ("Retired Looks").
    EXPECT_EQ(Ids(generator->Model2StyleFamilies()), (std::vector<std::int32_t>{2001, 221, 222}));
    EXPECT_EQ(Ids(generator->Model3StyleFamilies()), (std::vector<std::int32_t>{1001, 1002, 121, 122, 123}));
    // The combined list is the Model 3 list followed by the Model 2 list, five entries and then
    // three.
    EXPECT_EQ(Ids(generator->AllModelStyleFamilies()),
              (std::vector<std::int32_t>{1001, 1002, 121, 122, 123, 2001, 221, 222}));
    // The active list follows the model version, which is still the default Model3 at this point.
    EXPECT_EQ(Ids(generator->StyleFamilies()), Ids(generator->Model3StyleFamilies()));
    for (const auto& family : generator->AllModelStyleFamilies()) EXPECT_NE(family->Status(), "disabled");
}

TEST_F(GeneratorTest, ModelVersionSwitchesTheActiveListAndClearsTheSelection) {
    StartService();
    BuildScene();
    generator->SetConfigurationAsset(ServiceConfiguration());
    Await(generator->LoadAsync());
    // Without a selection from the Model 3 list, the null check below would pass even if nothing
    // had been cleared.
    generator->SetSelectedStyle(generator->StyleFamilies().back());

    Events events(*generator);
    generator->SetModelVersion(SkyboxModel::Model2);
    EXPECT_EQ(events.propertyChanges, 2);
    EXPECT_EQ(generator->SelectedStyle(), nullptr);
    EXPECT_EQ(Ids(generator->StyleFamilies()), (std::vector<std::int32_t>{2001, 221, 222}));
    // The recorder's count is cumulative, so a total that stays at 2 means this repeated call
    // raised nothing.
    generator->SetModelVersion(SkyboxModel::Model2);
    EXPECT_EQ(events.propertyChanges, 2);
}

TEST_F(GeneratorTest, LoadAsyncRunsOneCatalogueLoadAtATimeForTheWholeProcess) {
    // The second argument comes back as the rate limit from which the probe's readings below are
    // counted down.
    StartService(0, 100);
    BuildScene();
    // BuildScene replaces the fixture's generator, so the first one is held here before the second
    // is built.
    auto first = generator;
    BuildScene();
    auto second = generator;
    first->SetConfigurationAsset(ServiceConfiguration());
    second->SetConfigurationAsset(ServiceConfiguration());

    auto a = first->LoadAsync();
    auto b = second->LoadAsync();
    ASSERT_FALSE(a.IsCompleted());
    // Only the second task is awaited. That the first is complete afterwards shows the second did
    // not finish ahead of the load it was waiting for.
    Await(b);
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_EQ(first->CurrentState(), State::Ready);
    // The second generator waited for the first one's load and did nothing of its own.
    EXPECT_EQ(second->CurrentState(), State::NeedApiKey);
    EXPECT_TRUE(second->StyleFamilies().empty());

    // The service saw the two menu requests of one load; after it ends, a new load starts.
    vellacor::VellacorClient probe(ServiceConfiguration());
    // The probe's own request counts as well: two menu requests and this one leave 100 - 3 = 97. A
    // second load running alongside would have left 95.
    auto page = Await(probe.SkyboxEndpoint().GetSkyboxHistoryAsync());
    EXPECT_EQ(page->RateLimitRemaining(), 100 - 3);
    Await(second->LoadAsync());
    EXPECT_EQ(second->CurrentState(), State::Ready);
    // Two more menu requests and one more probe bring the total to six, leaving 94.
    page = Await(probe.SkyboxEndpoint().GetSkyboxHistoryAsync());
    EXPECT_EQ(page->RateLimitRemaining(), 100 - 6);
}

TEST_F(GeneratorTest, DestroyingTheGeneratorCancelsItsCatalogueLoadQuietly) {
    StartService();
    BuildScene();
    generator->SetConfigurationAsset(ServiceConfiguration());
    engine::LogCapture log;
    auto loading = generator->LoadAsync();
    // One step is enough to start the request but not to finish it, which the next check confirms.
    // The destruction then hits a load that is really running.
    loop->Step(1);  // the request is under way
    ASSERT_FALSE(loading.IsCompleted());
    // Destroying the owning game object cancels the load. The task still has to complete, and
    // without throwing, because the Await below expects no exception.
    engine::Object::DestroyImmediate(engine::RefTo(generator->GameObject()));
    Await(loading);
    EXPECT_EQ(generator->CurrentState(), State::NeedApiKey);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // The next load (of another generator) is not blocked by the cancelled one.
    BuildScene();
    generator->SetConfigurationAsset(ServiceConfiguration());
    Await(generator->LoadAsync());
    EXPECT_EQ(generator->CurrentState(), State::Ready);
}

// ---- Restoring inputs from a saved asset ----

TEST_F(GeneratorTest, SetSkyboxMetadataCopiesTheInputsAndSelectsTheStyle) {
    StartService();
    BuildScene();
    generator->SetConfigurationAsset(ServiceConfiguration());
    // The restore can only select a style that it finds, so the catalogue has to be loaded first.
    Await(generator->LoadAsync());
    struct Case {
        const char* name;
        SkyboxModel model;
        std::int32_t styleId;
        std::string negativeText;
        std::int32_t selected;  // 0: none
        // Follows from the text: "fog" and "x" switch sending on, while an empty text or one of
        // spaces switches it off. The spaces are still kept as the negative text.
        bool sendNegativeText;
    };
    const std::vector<Case> cases = {
        {"a member of a Model 2 family", SkyboxModel::Model2, 202, "fog", 202, true},
        {"a single Model 2 style", SkyboxModel::Model2, 221, "", 221, false},
        {"a Model 3 member, negative text of spaces", SkyboxModel::Model3, 112, "   ", 112, false},
        {"a family id is never selected itself", SkyboxModel::Model3, 1001, "x", 0, true},
        {"an unknown style", SkyboxModel::Model3, 999, "x", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the generator on the other model first, so the restore has to switch it. The second
        // row, for example, finds Model2 left by the first, moves to Model3 here and must come
        // back to Model2.
        generator->SetModelVersion(c.model == SkyboxModel::Model2 ? SkyboxModel::Model3 : SkyboxModel::Model2);
        auto asset = engine::MakeObject<vellacor::Zenithor>();
        asset->SetPrompt(std::string("prompt of ") + c.name);
        asset->SetNegativeText(c.negativeText);
        asset->SetModel(c.model);
        asset->SetSkyboxStyleId(c.styleId);
        generator->SetSkyboxMetadata(asset);
        EXPECT_EQ(generator->Prompt(), asset->Prompt());
        EXPECT_EQ(generator->NegativeText(), c.negativeText);
        EXPECT_EQ(generator->SendNegativeText(), c.sendNegativeText);
        EXPECT_EQ(generator->ModelVersion(), c.model);
        // StyleId gives 0 for a null style, so the rows for 1001 and 999 can check for no
        // selection with the same line.
        EXPECT_EQ(vellacor::StyleId(generator->SelectedStyle()), c.selected);
        EXPECT_EQ(Ids(generator->StyleFamilies()),
                  Ids(c.model == SkyboxModel::Model2 ? generator->Model2StyleFamilies()
                                                     : generator->Model3StyleFamilies()));
        // The mesh must receive the very same asset object, not an equal copy.
        EXPECT_EQ(mesh->SkyboxAsset(), asset);
        EXPECT_TRUE(generator->HasSkyboxMetadata());
    }
}
