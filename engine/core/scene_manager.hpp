#pragma once
// Scenes by name. A scene is made by its registered builder, which creates the scene's objects
// and wires their settings; their components are awoken and enabled when the builder returns
// (a BuildScope), so Awake sees the wiring.
//
// LoadScene(name) replaces the active scene at the end of the frame while the loop plays (at
// once otherwise): every object of the active scene and of the additively loaded ones is
// destroyed, then the builder of the new one runs, and the scene time restarts. Objects handed
// to DontDestroyOnLoad() are not destroyed: they move, with their children, into a scene of
// their own ("DontDestroyOnLoad") that lives as long as the app, keeping their components and
// state (an audio listener, an ads manager).
//
// LoadScene(name, LoadSceneMode::Additive) builds a scene next to the active one (a panel over
// the game); its builder's objects go into that scene, and UnloadScene(name) destroys them again.
// The frame's component passes visit every loaded scene: the active one, the additive ones in
// load order, then the kept objects.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/event.hpp"
#include "engine/core/scene.hpp"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    // Registers (or replaces) the builder of scene `name`.
    static void RegisterScene(std::string name, Builder builder);
    static bool HasScene(std::string_view name);
    static std::vector<std::string> SceneNames();

    // Throws std::invalid_argument for a name that was never registered. Of the Single loads
    // requested in one frame the last wins (additive loads requested before it are dropped).
    static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Destroys the objects of the additively loaded scene `name` (the one loaded last, when
    // several). Throws std::invalid_argument when no such scene is loaded additively.
    static void UnloadScene(std::string_view name);
    static Scene& ActiveScene();
    // The active scene, the additive scenes in load order, then the scene of kept objects when
    // any object was kept.
    static std::span<Scene* const> LoadedScenes();
    // The name of the scene waiting to be loaded at the end of this frame ("" when none).
    static std::string PendingScene();

    // Keeps `object` across scene loads: its root object moves, with every child, into the
    // DontDestroyOnLoad scene. A child keeps its whole tree.
    static void DontDestroyOnLoad(GameObject& object);
    static Scene& DontDestroyOnLoadScene();

    // Raised after a scene's builder ran.
    static Event<Scene&>& SceneLoaded();

    // --- driven by the frame loop and the core ---
    static void ProcessPendingLoad();
    // The scene new root objects go into: the scene whose builder is running, else the active one.
    static Scene& SceneForNewObjects();
    // Destroys the objects of every scene, kept ones included (the app is closing).
    static void DestroyAllScenes();
    // Destroys every object and forgets the builders: a fresh, empty "Untitled" scene.
    static void Reset();
};

}  // namespace engine
