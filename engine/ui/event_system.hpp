#pragma once
// Routes pointer input to the UI. Each frame its feeder hands it a PointerFrame (FeedInput, from
// the input module's hook or a test); in Update it ray casts at the pointer and sends, to the
// top-most receiver under it: enter and exit as the hovered chain changes, down on press, up and
// click on release (click only when press and release hit the same receiver and no drag began),
// begin drag / drag / end drag once the pointer moves DragThreshold() pixels while held, scroll,
// and typed text to the selected object.
//
// Keys walk the focus (the selected object) too: Tab and Shift+Tab through every control that
// can take it in reading order (FocusNavigator), the arrows to the nearest control that way,
// Enter and Space press the focused control with the same down, up and click a tap sends, and
// Escape cancels (ICancelHandler). A focused text field keeps the arrows, Enter, Space and
// Escape for itself. Arrows, Enter and Space act only once the focus was moved by keys (a tapped
// button does not take the world's arrow keys); that focus shows a ring (FocusRing). A touch hovers only while it is down, so a tap gives
// enter, down, up, click, exit in that order. A frame without fresh input repeats the last
// pointer state without presses, releases, text or scrolling.
//
// Ray casts hit graphics with RaycastTarget() on active objects of enabled canvases, inside any
// RectMask above them and outside fading groups that let rays pass; canvases of higher sort order
// are on top, and within a canvas later-drawn graphics are on top. A world-space canvas is hit
// where the ray through the pointer from the top-most camera under it meets its panel.

#include <optional>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/focus_navigator.hpp"
#include "engine/ui/pointer_frame.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {

struct RaycastResult {
    Ref<engine::GameObject> gameObject;
    int sortOrder = 0;  // of its canvas
    int depth = 0;      // draw order within its canvas
};

class EventSystem : public Component {
public:
    // The enabled event system (the one enabled last), or nullptr.
    static EventSystem* Current();

    // The input of the coming (or current, before Update) frame.
    void FeedInput(PointerFrame frame) { pending_ = std::move(frame); }
    // True when a frame was fed and not yet processed.
    bool HasPendingInput() const { return pending_.has_value(); }

    // Every UI hit at a screen point, top-most first.
    std::vector<RaycastResult> RaycastAll(glm::vec2 screenPoint) const;
    // The same into `hits` (cleared first), for callers that keep a buffer.
    static void RaycastInto(glm::vec2 screenPoint, std::vector<RaycastResult>& hits);
    // True when a UI graphic that catches rays is at the point (allocates nothing).
    bool IsPointerOver(glm::vec2 screenPoint) const;
    // True when the pointer is over a UI graphic that catches rays (cameras ignore such drags).
    bool IsPointerOverGameObject() const;

    glm::vec2 PointerPosition() const { return position_; }
    bool PrimaryHeld() const { return held_; }
    bool PrimaryPressedThisFrame() const;
    bool PrimaryReleasedThisFrame() const;
    glm::vec2 ScrollDelta() const;
    bool PointerIsTouch() const { return isTouch_; }

    engine::GameObject* CurrentSelectedGameObject() const { return selected_.Get(); }
    // Deselects the previous object and selects `object` (nullptr: none).
    void SetSelectedGameObject(engine::GameObject* object);
    // The top-most object under the pointer, as of the last processed frame.
    engine::GameObject* HoveredObject() const { return pointerEnter_.Get(); }

    // True while the focus was last moved by keys or a gamepad (the focus ring shows).
    bool FocusVisible() const { return focusVisible_ && selected_.Get() && selected_.Get()->ActiveInHierarchy(); }
    // Moves the focus as Tab (forward) or Shift+Tab does, or as an arrow does.
    void MoveFocus(bool forward);
    void MoveFocus(FocusDirection direction);
    // Presses the focused control as a tap would; false when nothing has the focus.
    bool SubmitFocused();
    // Sends a cancel as Escape does; false when nothing took it.
    bool Cancel();
    // True when the focused object takes typing (a text field).
    bool FocusTakesText() const;

    float DragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(float pixels) { dragThreshold_ = pixels; }

    // Routes the pending input now (Update does this once per frame).
    void Process();

    // The first active and enabled component implementing T on `object` or its nearest parent.
    template <class T>
    static T* FindHandler(engine::GameObject* object, engine::GameObject** owner = nullptr);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Process(); }
    void LateUpdate() override;

private:
    void HandleEnterExit(engine::GameObject* over);
    void Press(engine::GameObject* over);
    void Drag();
    void Release(engine::GameObject* over);
    // Handles a navigation key; false when the key is left to the focused text field.
    bool Navigate(UiKey key);
    void FocusKeys(engine::GameObject* object);

    std::optional<PointerFrame> pending_;
    mutable std::vector<RaycastResult> scratchHits_;
    PointerEventData data_;
    glm::vec2 position_{0};
    glm::vec2 scroll_{0};
    bool held_ = false;
    bool pressed_ = false;
    bool released_ = false;
    bool isTouch_ = false;
    std::int64_t processedFrame_ = -1;
    float dragThreshold_ = 10;

    Ref<engine::GameObject> pointerEnter_;
    std::vector<Ref<engine::GameObject>> hovered_;
    Ref<engine::GameObject> press_;
    Ref<engine::GameObject> drag_;
    bool dragging_ = false;
    bool eligibleForClick_ = false;
    Ref<engine::GameObject> selected_;
    bool focusVisible_ = false;
};

template <class T>
T* EventSystem::FindHandler(engine::GameObject* object, engine::GameObject** owner) {
    for (; object; ) {
        for (const auto& component : object->Components()) {
            if (!component->IsActiveAndEnabled()) continue;
            if (auto* handler = detail::ComponentCast<T>(component.get())) {
                if (owner) *owner = object;
                return handler;
            }
        }
        engine::Transform* parent = object->Transform().Parent();
        object = parent ? &parent->GameObject() : nullptr;
    }
    if (owner) *owner = nullptr;
    return nullptr;
}

}  // namespace engine

