#pragma once
// Drives a UI headless, as a user would: find objects by name or path, move the pointer, click,
// tap, type, scroll, drag, and step frames. Every action feeds the EventSystem one PointerFrame and
// runs one frame, so each press, release or keystroke happens in a frame of its own.
//
// Frames run through the given runner (for instance a FrameLoop's RunFrame, so that tasks and
// main-thread hand-offs work), or, without one, through the component passes in the frame loop's
// order (start, fixed update, update, routines, late update, end-of-frame routines, deferred
// destruction). The harness makes an "EventSystem" object when the scene has none.

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/game_object.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {

class UiTestHarness {
public:
    using FrameRunner = std::function<void(double deltaSeconds)>;

    explicit UiTestHarness(FrameRunner runner = {});
    ~UiTestHarness();
    UiTestHarness(const UiTestHarness&) = delete;
    UiTestHarness& operator=(const UiTestHarness&) = delete;

    EventSystem& Events() { return *events_; }

    // "Root/Child/Grandchild" from a root of a loaded scene, or a bare name searched depth
    // first through every object (inactive ones included), the active scene first. None when
    // nothing matches.
    static Ref<GameObject> Find(std::string_view pathOrName);
    // Like Find, but throws std::out_of_range naming the path when nothing matches.
    static GameObject& Get(std::string_view pathOrName);
    // The centre of the object's rectangle in screen pixels.
    static glm::vec2 CenterOf(const GameObject& object);

    void Step(int frames = 1, double deltaSeconds = 1.0 / 60.0);

    void MoveTo(glm::vec2 screenPoint);
    void Hover(std::string_view pathOrName) { MoveTo(CenterOf(Get(pathOrName))); }
    void Press();
    void Release();
    // Move, press and release: three frames.
    void Click(glm::vec2 screenPoint);
    void Click(std::string_view pathOrName) { Click(CenterOf(Get(pathOrName))); }
    void Click(const GameObject& object) { Click(CenterOf(object)); }
    // A touch that begins and ends at a point: two frames.
    void Tap(glm::vec2 screenPoint);
    void Type(std::string_view text);
    void Key(UiKey key);
    void Scroll(glm::vec2 screenPoint, glm::vec2 notches);
    // Press at `from`, move in `steps` frames to `to`, release there.
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 5);

    glm::vec2 PointerPosition() const { return position_; }

private:
    void Feed(PointerFrame frame);
    PointerFrame Pointer() const;

    FrameRunner runner_;
    Ref<GameObject> ownEventSystem_;
    EventSystem* events_ = nullptr;
    glm::vec2 position_{0};
    bool held_ = false;
};

}  // namespace engine
