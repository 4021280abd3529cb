#pragma once
// Scenes by name. A scene is made by its registered builder, which creates the scene's objects
// and wires their settings; their components are awoken and enabled when the builder returns
// (a BuildScope), so Awake sees the wiring. LoadScene replaces the active scene at the end of the
// frame while the loop plays (at once otherwise): all objects of the old scene are destroyed,
// then the builder of the new one runs, and the scene time restarts.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/event.hpp"
#include "engine/core/scene.hpp"

namespace engine {

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    // Registers (or replaces) the builder of scene `name`.
    static void RegisterScene(std::string name, Builder builder);
    static bool HasScene(std::string_view name);
    static std::vector<std::string> SceneNames();

    // Throws std::invalid_argument for a name that was never registered. The last request of
    // a frame wins.
    static void LoadScene(std::string_view name);
    static Scene& ActiveScene();
    // The name of the scene waiting to be loaded at the end of this frame ("" when none).
    static std::string PendingScene();

    // Raised after a scene's builder ran.
    static Event<Scene&>& SceneLoaded();

    // --- driven by the frame loop ---
    static void ProcessPendingLoad();
    // Destroys every object and forgets the builders: a fresh, empty "Untitled" scene.
    static void Reset();
};

}  // namespace engine
