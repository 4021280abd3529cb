/*
 * Checks scene loading on a hand-stepped loop. LoadScene only records a request; at the end of the
 * frame the old scenes are torn down, unless the load is additive, and the builder registered
 * under the name fills the new one. Probes write their lifecycle calls to the journal, and the
 * tests compare its exact order. Builders run later, inside Step, so whatever they capture by
 * reference must still be alive then.
 */
#include <gtest/gtest.h>

#include "engine/core/log_capture.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "tests/engine/app/loop_fixture.hpp"

using engine::GameObject;
using engine::SceneManager;
using probe::Probe;

namespace {

class SceneLoadTest : public probe::LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        for (const char* name : {"menu", "game"}) {
            // Capturing name copies just the pointer, which stays valid after the loop because it
            // points to a string literal.
            SceneManager::RegisterScene(name, [this, name](engine::Scene& scene) {
                EXPECT_EQ(scene.Name(), name);
                auto root = GameObject::Create(std::string(name) + "Root");
                // The name becomes the prefix of the probe's journal lines, as in "menu.Awake".
                auto probe = root->AddComponent<Probe>(journal, name);
                probe->recordUpdates = false;
                probe->wired = "camera";  // wired after AddComponent, seen by Awake
            });
        }
    }
};

TEST_F(SceneLoadTest, LoadReplacesTheSceneAtTheEndOfTheFrame) {
    SceneManager::LoadScene("menu");
    EXPECT_EQ(SceneManager::PendingScene(), "menu");
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Untitled");
    loop->Step(1, 0.1);  // loaded at the end of this frame
    auto menuRoot = SceneManager::ActiveScene().FindRoot("menuRoot");
    ASSERT_TRUE(menuRoot);
    EXPECT_EQ(menuRoot->GetComponent<Probe>()->wiredAtAwake, "camera");
    // The load came at the end of the frame, after that frame's time was counted, so the scene's
    // clock reads 0 until the next step adds 0.1.
    EXPECT_FLOAT_EQ(engine::Time::TimeSinceSceneLoad(), 0.0f);
    loop->Step(1, 0.1);
    EXPECT_FLOAT_EQ(engine::Time::TimeSinceSceneLoad(), 0.1f);
    // Start waits for the first frame after the load, unlike Awake and OnEnable, which run as part
    // of it.
    EXPECT_EQ(journal.back(), "menu.Start");

    // Asks for the load in the middle of a frame. The LateUpdate action below then proves that the
    // old scene lives on to the end of that same frame.
    menuRoot->GetComponent<Probe>()->actions["Update"] = [](Probe&) {
        SceneManager::LoadScene("game");
    };
    menuRoot->GetComponent<Probe>()->actions["LateUpdate"] = [this](Probe&) {
        journal.push_back("menu still here");
    };
    journal.clear();
    int loaded = 0;
    // Subscribed after the menu has loaded, so just the load of game is counted.
    SceneManager::SceneLoaded().Subscribe([&](engine::Scene& scene) {
        EXPECT_EQ(scene.Name(), "game");
        ++loaded;
    });
    loop->Step(1, 0.1);
    // The old scene is gone completely before the new one wakes, and game.Start is not there yet.
    EXPECT_EQ(journal, (probe::Journal{"menu still here", "menu.OnDisable", "menu.OnDestroy",
                                       "game.Awake", "game.OnEnable"}));
    EXPECT_FALSE(menuRoot);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "game");
    EXPECT_EQ(SceneManager::ActiveScene().RootGameObjects().size(), 1u);
    EXPECT_FLOAT_EQ(engine::Time::TimeSinceSceneLoad(), 0.0f);
    // Game time runs on across loads: three steps of 0.1 make 0.3, while the time since the load
    // is back at 0.
    EXPECT_FLOAT_EQ(engine::Time::GameTime(), 0.3f);
    loop->Step(1, 0.1);
    EXPECT_EQ(journal.back(), "game.Start");
}

TEST_F(SceneLoadTest, UnknownSceneIsAClearErrorAndChangesNothing) {
    SceneManager::LoadScene("menu");
    loop->Step(1, 0.1);
    // The inner try checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                SceneManager::LoadScene("credits");
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "No scene named \"credits\" is registered");
                throw;
            }
        },
        std::invalid_argument);
    // Another frame shows that the refused request left no load pending.
    loop->Step(1, 0.1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "menu");
    // The fixture registers menu first, yet game is expected first in the list.
    EXPECT_EQ(SceneManager::SceneNames(), (std::vector<std::string>{"game", "menu"}));
}

TEST_F(SceneLoadTest, AFailingBuilderIsLoggedAndTheLoopGoesOn) {
    SceneManager::RegisterScene("broken", [](engine::Scene&) {
        // Created before the throw, so the builder fails with the scene half filled. The scene
        // still becomes the active one.
        GameObject::Create("half");
        throw std::runtime_error("missing prefab");
    });
    engine::LogCapture log;
    SceneManager::LoadScene("broken");
    // The first step runs the failing builder; the second shows that the loop still works.
    loop->Step(2, 0.1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Unhandled error in building scene \"broken\": missing prefab"));
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "broken");
}

TEST_F(SceneLoadTest, AKeptObjectOutlivesLoadsWithItsComponentsAndState) {
    engine::Ref<GameObject> listener, ear;
    SceneManager::RegisterScene("boot", [&](engine::Scene&) {
        listener = GameObject::Create("Listener");
        ear = GameObject::Create("Ear", listener);
        auto probe = ear->AddComponent<Probe>(journal, "ear");
        probe->recordUpdates = false;
        probe->wired = "kept";
        SceneManager::DontDestroyOnLoad(*ear);  // a child keeps its whole tree
    });
    SceneManager::LoadScene("boot");
    loop->Step(2, 0.1);
    ASSERT_TRUE(ear);
    auto probe = ear->GetComponent<Probe>();
    int updates = 0;
    // Installed after the first two frames, so the count starts with the loads below.
    probe->actions["Update"] = [&](Probe&) { ++updates; };
    EXPECT_EQ(listener->Scene(), &SceneManager::DontDestroyOnLoadScene());
    EXPECT_EQ(ear->Scene(), &SceneManager::DontDestroyOnLoadScene());

    // Three loads of two frames each give the 6 updates checked afterwards. Loading menu twice
    // also covers coming back to a scene that was replaced.
    for (const char* next : {"menu", "game", "menu"}) {
        SCOPED_TRACE(next);
        // Emptied for each load, so that the check below sees only this load's lines. There rfind
        // with position 0 matches just at the start of a line.
        journal.clear();
        SceneManager::LoadScene(next);
        loop->Step(2, 0.1);
        EXPECT_EQ(SceneManager::ActiveScene().Name(), next);
        ASSERT_TRUE(listener);
        ASSERT_TRUE(ear);
        EXPECT_EQ(ear->GetComponent<Probe>(), probe);
        EXPECT_EQ(ear->Transform().Parent(), &listener->Transform());
        EXPECT_TRUE(probe->IsActiveAndEnabled());
        EXPECT_EQ(probe->wiredAtAwake, "kept");
        // Only the scene's own objects went and came; the kept one was neither disabled nor woken.
        for (const auto& line : journal) EXPECT_EQ(line.rfind("ear.", 0), std::string::npos) << line;
    }
    EXPECT_EQ(updates, 6);  // it kept receiving every frame's Update
    auto scenes = SceneManager::LoadedScenes();
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1]->Name(), "DontDestroyOnLoad");
    // The kept scene has one root although two objects were kept, as Ear hangs under Listener.
    EXPECT_EQ(scenes[1]->RootGameObjects().size(), 1u);
}

TEST_F(SceneLoadTest, AnAdditiveSceneLoadsBesideTheActiveOneAndUnloads) {
    SceneManager::RegisterScene("panel", [this](engine::Scene&) {
        GameObject::Create("panelRoot")->AddComponent<Probe>(journal, "panel")->recordUpdates = false;
    });
    SceneManager::LoadScene("menu");
    loop->Step(1, 0.1);
    SceneManager::LoadScene("panel", engine::LoadSceneMode::Additive);
    // The first step loads the panel and the second gives it its Start.
    loop->Step(2, 0.1);
    ASSERT_EQ(SceneManager::LoadedScenes().size(), 2u);
    // Use this reference only before the unload below, which ends the scene it refers to.
    engine::Scene& panel = *SceneManager::LoadedScenes()[1];
    EXPECT_EQ(panel.Name(), "panel");
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "menu");
    EXPECT_TRUE(SceneManager::ActiveScene().FindRoot("menuRoot"));
    ASSERT_TRUE(panel.FindRoot("panelRoot"));
    EXPECT_EQ(journal.back(), "panel.Start");  // it runs with the others

    journal.clear();
    SceneManager::UnloadScene("panel");
    loop->Step(1, 0.1);
    EXPECT_EQ(journal, (probe::Journal{"panel.OnDisable", "panel.OnDestroy"}));
    EXPECT_EQ(SceneManager::LoadedScenes().size(), 1u);
    // The panel is no longer loaded, and unloading by a name that is not loaded throws at the call
    // itself, without waiting for a frame.
    EXPECT_THROW(SceneManager::UnloadScene("panel"), std::invalid_argument);

    // A single load takes the additive scenes along (first, as they lie over it) with the active one.
    SceneManager::LoadScene("panel", engine::LoadSceneMode::Additive);
    loop->Step(2, 0.1);
    journal.clear();
    SceneManager::LoadScene("game");
    loop->Step(1, 0.1);
    EXPECT_EQ(journal, (probe::Journal{"panel.OnDisable", "panel.OnDestroy", "menu.OnDisable", "menu.OnDestroy",
                                       "game.Awake", "game.OnEnable"}));
    EXPECT_EQ(SceneManager::LoadedScenes().size(), 1u);
}

}  // namespace
