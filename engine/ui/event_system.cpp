/*
 * Turns the fed PointerFrame into handler calls. Process first updates the pointer fields and ray
 * casts once, then runs hover, press, drag, release, scroll, keys and text in that order. The
 * steps share state: Press fills press_, drag_ and eligibleForClick_, Drag may withdraw the press,
 * and Release uses what is left and clears it. Presses, keys and callers change the focus through
 * SetSelectedGameObject, which also tells Input whether typing is wanted.
 */
#include "engine/ui/event_system.hpp"

#include <algorithm>

#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/render_world.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/focus_ring.hpp"
#include "engine/ui/ui_tree_walk.hpp"

namespace engine {
namespace {

// A raw pointer that owns nothing: OnEnable sets it, and OnDisable must clear it before the system
// goes away.
EventSystem*& CurrentSlot() {
    static EventSystem* current = nullptr;
    return current;
}

// Calls `call` on every active and enabled component of `object` that implements T.
template <class T, class F>
bool Execute(engine::GameObject* object, F&& call) {
    if (!object) return false;
    // By index over the live list: a handler may add components (the list may grow) but never
    // frees one before the end of the frame, and copying the list would allocate every event.
    const auto& components = object->Components();
    bool any = false;
    for (std::size_t k = 0; k < components.size(); ++k) {
        // Copied out of the list: a reference into it would dangle if the handler adds a component
        // and the list reallocates.
        std::shared_ptr<Component> component = components[k];
        // Tested just before each call, so a component that an earlier handler disabled gets no
        // event.
        if (!component->IsActiveAndEnabled()) continue;
        if (auto* handler = detail::ComponentCast<T>(component.get())) {
            call(*handler);
            any = true;
        }
    }
    return any;
}

// Sends to the first object from `object` upwards that has a T; returns that object.
template <class T, class F>
engine::GameObject* ExecuteHierarchy(engine::GameObject* object, F&& call) {
    engine::GameObject* owner = nullptr;
    // The search only supplies the owner. Execute then calls every enabled T on that object, so
    // two handlers side by side both get the event.
    if (!EventSystem::FindHandler<T>(object, &owner)) return nullptr;
    Execute<T>(owner, call);
    return owner;
}

// Null at a root, which ends the upward loops; `object` itself must not be null.
engine::GameObject* ParentOf(engine::GameObject* object) {
    engine::Transform* parent = object->Transform().Parent();
    return parent ? &parent->GameObject() : nullptr;
}

struct RaycastVisitor {
    glm::vec2 point;
    int sortOrder;
    int depth = 0;
    std::vector<RaycastResult>* hits;

    bool operator()(const detail::UiNode& node) {
        if (node.clipped && !node.clip.Contains(point)) return false;
        // Counts each node that passes the clip test, with or without a graphic, so depth follows
        // visit order: a hit on the third such node is stored with depth 3.
        ++depth;
        if (node.graphic && node.graphic->RaycastTarget() && node.blocksRaycasts &&
            node.screenRect.Contains(point)) {
            hits->push_back({RefTo(*node.object), sortOrder, depth});
        }
        return true;
    }
    void Leave(const detail::UiNode&) {}
};

}  // namespace

EventSystem* EventSystem::Current() { return CurrentSlot(); }

void EventSystem::OnEnable() {
    // The newest system takes the slot without disabling the one before it.
    CurrentSlot() = this;
    // The ring starts disabled because LateUpdate switches it; the check keeps a second enable
    // from adding another ring.
    if (!GameObject().GetComponent<FocusRing>()) GameObject().AddComponent<FocusRing>()->SetEnabled(false);
    Input::SetKeysTyping(FocusTakesText());
}

void EventSystem::OnDisable() {
    // An older system may be disabled after a newer one took the slot; it must then leave both the
    // slot and the typing flag alone.
    if (CurrentSlot() == this) {
        CurrentSlot() = nullptr;
        Input::SetKeysTyping(false);
    }
}

namespace {
// The ray into the world through a screen point, from the top-most camera whose viewport holds it.
bool ScreenRay(glm::vec2 point, glm::vec3& origin, glm::vec3& direction) {
    auto cameras = RenderWorld::Cameras();
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        const Camera& camera = **it;
        PixelRect viewport = camera.PixelRectOn(Screen::Width(), Screen::Height());
        // Also keeps the divisions by width and height below away from zero.
        if (viewport.width <= 0 || viewport.height <= 0) continue;
        glm::vec2 local = point - glm::vec2(viewport.x, viewport.y);
        if (local.x < 0 || local.y < 0 || local.x > float(viewport.width) || local.y > float(viewport.height)) continue;
        // Maps the viewport to -1..1: at local x 600 in a viewport 800 wide, 600 / 800 * 2 - 1 =
        // 0.5.
        glm::vec2 ndc = local / glm::vec2(viewport.width, viewport.height) * 2.0f - 1.0f;
        glm::mat4 inverse = glm::inverse(camera.ProjectionMatrix(float(viewport.width) / float(viewport.height)) *
                                         camera.WorldToCameraMatrix());
        // The same screen point is taken back to the world at depth -1 and depth 1. Dividing by w
        // undoes the perspective; the ray starts at the first point and aims at the second.
        glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1.0f, 1.0f);
        glm::vec4 farPoint = inverse * glm::vec4(ndc, 1.0f, 1.0f);
        origin = glm::vec3(nearPoint) / nearPoint.w;
        direction = glm::normalize(glm::vec3(farPoint) / farPoint.w - origin);
        return true;
    }
    return false;
}
}  // namespace

void EventSystem::RaycastInto(glm::vec2 screenPoint, std::vector<RaycastResult>& hits) {
    hits.clear();
    // The ray is built at most once per call, for the first world-space canvas. rayMade is
    // separate from hasRay so that a failed attempt is not repeated for each further canvas.
    bool rayMade = false, hasRay = false;
    glm::vec3 origin{0}, direction{0};
    for (Canvas* canvas : RenderWorld::Canvases()) {
        // A fresh copy per canvas, since WorldRayToPixel overwrites it with a position that only
        // suits that canvas.
        glm::vec2 point = screenPoint;
        if (canvas->GetRenderMode() == RenderMode::WorldSpace) {
            if (!rayMade) {
                hasRay = ScreenRay(screenPoint, origin, direction);
                rayMade = true;
            }
            if (!hasRay || !canvas->WorldRayToPixel(origin, direction, point)) continue;
        }
        RaycastVisitor visitor{point, canvas->SortOrder(), 0, &hits};
        detail::WalkCanvas(*canvas, visitor);
    }
    // Top-most first; a stable insertion sort, as std::stable_sort may allocate.
    auto above = [](const RaycastResult& a, const RaycastResult& b) {
        // Sort order decides before depth: a hit with order 1 and depth 2 goes ahead of one with
        // order 0 and depth 9.
        if (a.sortOrder != b.sortOrder) return a.sortOrder > b.sortOrder;
        return a.depth > b.depth;
    };
    for (std::size_t i = 1; i < hits.size(); ++i) {
        RaycastResult hit = std::move(hits[i]);
        std::size_t j = i;
        // Shifts lower hits one place back until the slot for `hit` is free. `above` is strict, so
        // equal hits keep their order.
        for (; j > 0 && above(hit, hits[j - 1]); --j) hits[j] = std::move(hits[j - 1]);
        hits[j] = std::move(hit);
    }
}

std::vector<RaycastResult> EventSystem::RaycastAll(glm::vec2 screenPoint) const {
    std::vector<RaycastResult> hits;
    RaycastInto(screenPoint, hits);
    return hits;
}

bool EventSystem::IsPointerOver(glm::vec2 screenPoint) const {
    RaycastInto(screenPoint, scratchHits_);
    bool any = !scratchHits_.empty();
    // Drops the references but keeps the capacity for the next query.
    scratchHits_.clear();
    return any;
}

bool EventSystem::IsPointerOverGameObject() const { return IsPointerOver(position_); }

bool EventSystem::PrimaryPressedThisFrame() const {
    // pressed_ keeps its value until the next Process, so without the frame test a caller running
    // before Update would see the last frame's press again.
    return pressed_ && processedFrame_ == Time::FrameCount();
}
bool EventSystem::PrimaryReleasedThisFrame() const {
    return released_ && processedFrame_ == Time::FrameCount();
}
glm::vec2 EventSystem::ScrollDelta() const {
    return processedFrame_ == Time::FrameCount() ? scroll_ : glm::vec2(0);
}

void EventSystem::SetSelectedGameObject(engine::GameObject* object) {
    // Selecting the focused object again sends neither event.
    if (object == selected_.Get()) return;
    engine::GameObject* previous = selected_.Get();
    // Set before the handlers run, so OnDeselect already sees the new selection.
    selected_ = object ? RefTo(*object) : Ref<engine::GameObject>();
    Execute<IDeselectHandler>(previous, [](IDeselectHandler& h) { h.OnDeselect(); });
    // OnDeselect may itself have moved the focus; `object` then is no longer selected and must not
    // be told that it is.
    if (selected_.Get() == object)
        Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
    // A system that is not current must not overwrite the flag of the one that is.
    if (CurrentSlot() == this) Input::SetKeysTyping(FocusTakesText());
}

void EventSystem::LateUpdate() {
    // The ring is an overlay only while it has something to show (an overlay costs a draw list).
    bool show = FocusVisible();
    // Checked every frame, which also catches a focused object that was deactivated without any
    // focus call. SetEnabled runs only on a change.
    if (auto ring = GameObject().GetComponent<FocusRing>(); ring && ring->Enabled() != show) ring->SetEnabled(show);
}

bool EventSystem::FocusTakesText() const {
    engine::GameObject* selected = selected_.Get();
    if (!selected || !selected->ActiveInHierarchy()) return false;
    for (const auto& component : selected->Components())
        if (component->IsActiveAndEnabled() && detail::ComponentCast<ITextInputHandler>(component.get())) return true;
    return false;
}

void EventSystem::FocusKeys(engine::GameObject* object) {
    // When the navigator finds nothing, the focus and its visibility stay as they were.
    if (!object) return;
    // Set first, so that an OnSelect handler already sees the focus as visible.
    focusVisible_ = true;
    SetSelectedGameObject(object);
}

void EventSystem::MoveFocus(bool forward) {
    engine::GameObject* current = selected_.Get();
    // An inactive focused object is passed as nullptr, not used as the starting point.
    FocusKeys(FocusNavigator::Next(current && current->ActiveInHierarchy() ? current : nullptr, forward));
}

void EventSystem::MoveFocus(FocusDirection direction) {
    engine::GameObject* current = selected_.Get();
    FocusKeys(FocusNavigator::InDirection(current && current->ActiveInHierarchy() ? current : nullptr, direction));
}

bool EventSystem::SubmitFocused() {
    engine::GameObject* focused = selected_.Get();
    if (!focused || !focused->ActiveInHierarchy()) return false;
    // The same events a tap at the control's centre sends, so every control behaves as tapped.
    PointerEventData data = data_;
    if (auto rect = focused->GetComponent<RectTransform>()) data.position = data.pressPosition = rect->ScreenRect().Center();
    data.button = PointerButton::Left;
    data.dragging = false;
    data.isTouch = false;
    data.pointerEnter = data.pointerPress = RefTo(*focused);
    // Down and up go to the focused object alone; the click below may climb to a parent that
    // handles it.
    Execute<IPointerDownHandler>(focused, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    Execute<IPointerUpHandler>(focused, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    data.clickCount = 1;
    ExecuteHierarchy<IPointerClickHandler>(focused, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    // True means an active object had the focus, even if it had no handler for these events.
    return true;
}

namespace {
// The last-drawn active cancel handler on the top-most screen canvas that has one.
struct CancelVisitor {
    ICancelHandler* found = nullptr;
    bool operator()(const detail::UiNode& node) {
        for (const auto& component : node.object->Components()) {
            if (!component->IsActiveAndEnabled()) continue;
            // The walk goes on after a match, as a later node is drawn over an earlier one.
            if (auto* handler = detail::ComponentCast<ICancelHandler>(component.get())) found = handler;
        }
        return true;
    }
    void Leave(const detail::UiNode&) {}
};
}  // namespace

bool EventSystem::Cancel() {
    if (engine::GameObject* focused = selected_.Get(); focused && focused->ActiveInHierarchy()) {
        // Only the nearest taker is called; the canvases are searched when the focused chain has
        // none.
        if (ExecuteHierarchy<ICancelHandler>(focused, [](ICancelHandler& h) { h.OnCancel(); })) return true;
    }
    auto canvases = RenderWorld::Canvases();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        CancelVisitor visitor;
        detail::WalkCanvas(**it, visitor);
        if (visitor.found) {
            // Called once the walk is over, so a handler that hides its popup does not change the
            // tree being walked.
            visitor.found->OnCancel();
            return true;
        }
    }
    return false;
}

// True makes Process drop the key; false leaves it for the text handler. Tab moves the focus even
// out of a text field.
bool EventSystem::Navigate(UiKey key) {
    bool typing = FocusTakesText();
    // Both flags are read anew for each key: with Tab and Enter in one frame, Tab makes the focus
    // visible and Enter then presses the newly focused control.
    bool keyFocus = FocusVisible();
    switch (key) {
        case UiKey::Tab: MoveFocus(true); return true;
        case UiKey::BackTab: MoveFocus(false); return true;
        case UiKey::Up: case UiKey::Down: case UiKey::Left: case UiKey::Right:
            if (typing || !keyFocus) return false;
            MoveFocus(key == UiKey::Up     ? FocusDirection::Up
                      : key == UiKey::Down ? FocusDirection::Down
                      : key == UiKey::Left ? FocusDirection::Left
                                           : FocusDirection::Right);
            return true;
        case UiKey::Enter: case UiKey::Space:
            if (typing || !keyFocus) return false;
            SubmitFocused();
            return true;
        case UiKey::Escape:
            if (typing) return false;
            // The result is ignored: Escape counts as used even if nothing took the cancel.
            Cancel();
            return true;
        default: return false;
    }
}

void EventSystem::Process() {
    PointerFrame frame;
    if (pending_) {
        frame = std::move(*pending_);
        // Emptied before any handler runs, so input fed from inside a handler waits for the next
        // pass.
        pending_.reset();
    } else {
        frame.position = position_;
        frame.primaryHeld = held_ && !isTouch_;
        // A held touch is repeated as a touch; otherwise this frame would read as not held and
        // release it.
        if (held_ && isTouch_) frame.touches.push_back({0, position_, TouchPhase::Stationary});
    }
    bool touch = !frame.touches.empty();
    glm::vec2 position = frame.position;
    bool held = frame.primaryHeld;
    if (touch) {
        // Only the first touch drives the pointer. Its Ended or Canceled phase reads as not held,
        // which produces the release below.
        const UiTouch& first = frame.touches.front();
        position = first.position;
        held = first.phase != TouchPhase::Ended && first.phase != TouchPhase::Canceled;
    }
    // Both edges compare with the previous frame's held_, so they must be computed before held_ is
    // overwritten.
    pressed_ = held && !held_;
    released_ = !held && held_;
    processedFrame_ = Time::FrameCount();
    // Needs the old position_: moving from (100, 50) to (104, 50) gives a delta of (4, 0).
    data_.delta = position - position_;
    data_.position = position;
    data_.scrollDelta = frame.scrollDelta;
    data_.isTouch = touch;
    position_ = position;
    scroll_ = frame.scrollDelta;
    isTouch_ = touch;
    held_ = held;

    RaycastInto(position, scratchHits_);
    engine::GameObject* over = scratchHits_.empty() ? nullptr : scratchHits_.front().gameObject.Get();
    // Emptied before handlers run, since one that calls IsPointerOver fills the same buffer.
    scratchHits_.clear();
    data_.pointerEnter = over ? RefTo(*over) : Ref<engine::GameObject>();

    // A touch that is not down hovers nothing; on its release frame it still hovers until the
    // click has been delivered.
    HandleEnterExit(touch && !held && !released_ ? nullptr : over);
    if (pressed_) Press(over);
    // Also runs in the press frame, where the distance is 0 and stays under the default threshold
    // of 10. The release frame skips it, so movement arriving with the release sends no OnDrag.
    if (held_) Drag();
    if (released_) {
        Release(over);
        if (touch) HandleEnterExit(nullptr);
    }
    if (frame.scrollDelta != glm::vec2(0)) {
        ExecuteHierarchy<IScrollHandler>(over, [this](IScrollHandler& h) { h.OnScroll(data_); });
    }
    if (!frame.keys.empty()) {
        // Navigation first, in order; what it leaves goes on to the focused text field.
        std::erase_if(frame.keys, [this](UiKey key) { return Navigate(key); });
        Input::SetKeysTyping(FocusTakesText());
    }
    if (!frame.text.empty() || !frame.keys.empty()) {
        // selected_ is read after navigation, so text arriving together with a Tab goes to the
        // newly focused object.
        Execute<ITextInputHandler>(selected_.Get(), [&](ITextInputHandler& h) {
            h.OnTextInput(frame.text, frame.keys);
        });
    }
}

void EventSystem::HandleEnterExit(engine::GameObject* over) {
    // With nothing under the pointer, a non-empty hovered_ still needs work: pointerEnter_ may
    // read null because its object is gone while its parents await their exit.
    if (over == pointerEnter_.Get() && (over || hovered_.empty())) return;
    // The nearest object that both the old and the new hovered chains share.
    engine::GameObject* common = nullptr;
    if (over) {
        // hovered_ runs from the deepest object to the root, so the first match is the nearest.
        // Moving from button A to B in one panel, [A, Panel, Root] gives Panel: A exits, B enters,
        // and Panel and Root hear nothing.
        for (const auto& old : hovered_) {
            engine::GameObject* candidate = old.Get();
            if (!candidate) continue;
            for (engine::GameObject* o = over; o; o = ParentOf(o)) {
                if (o == candidate) {
                    common = candidate;
                    break;
                }
            }
            if (common) break;
        }
    }
    std::vector<Ref<engine::GameObject>> left = hovered_;
    hovered_.clear();
    for (const auto& old : left) {
        engine::GameObject* object = old.Get();
        if (!object) continue;
        if (object == common) break;
        Execute<IPointerExitHandler>(object, [this](IPointerExitHandler& h) { h.OnPointerExit(data_); });
    }
    // Changed between the two passes: HoveredObject gives the old object during exits and the new
    // one during enters.
    pointerEnter_ = over ? RefTo(*over) : Ref<engine::GameObject>();
    if (!over) return;
    for (engine::GameObject* o = over; o; o = ParentOf(o)) {
        hovered_.push_back(RefTo(*o));
        if (o == common) {
            // The rest of the chain was hovered already.
            for (engine::GameObject* rest = ParentOf(o); rest; rest = ParentOf(rest)) hovered_.push_back(RefTo(*rest));
            break;
        }
        Execute<IPointerEnterHandler>(o, [this](IPointerEnterHandler& h) { h.OnPointerEnter(data_); });
    }
}

void EventSystem::Press(engine::GameObject* over) {
    data_.pressPosition = position_;
    data_.dragging = false;
    data_.clickCount = 0;
    // The press moves the focus to the nearest selectable receiver (or clears it).
    engine::GameObject* selectable = nullptr;
    // With no receiver, or nothing under the pointer, this yields null and the focus is cleared.
    FindHandler<ISelectHandler>(over, &selectable);
    focusVisible_ = false;
    SetSelectedGameObject(selectable);

    engine::GameObject* pressed =
        ExecuteHierarchy<IPointerDownHandler>(over, [this](IPointerDownHandler& h) { h.OnPointerDown(data_); });
    // A component that handles clicks but not downs still becomes the press owner, without which
    // Release would never click it.
    if (!pressed) FindHandler<IPointerClickHandler>(over, &pressed);
    press_ = pressed ? RefTo(*pressed) : Ref<engine::GameObject>();
    data_.pointerPress = press_;
    eligibleForClick_ = true;
    engine::GameObject* drag = nullptr;
    // The drag receiver is fixed at the press and stays the same wherever the pointer goes.
    FindHandler<IDragHandler>(over, &drag);
    drag_ = drag ? RefTo(*drag) : Ref<engine::GameObject>();
    dragging_ = false;
}

void EventSystem::Drag() {
    engine::GameObject* drag = drag_.Get();
    if (!drag) return;
    // Measured from the press point, not per frame: with a threshold of 10, an offset of (6, 8)
    // has length 10 and starts the drag.
    if (!dragging_ && glm::length(position_ - data_.pressPosition) >= dragThreshold_) {
        dragging_ = true;
        data_.dragging = true;
        Execute<IBeginDragHandler>(drag, [this](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
        // A drag that belongs to another receiver (a scroll view around a button) ends the press.
        if (press_.Get() && press_.Get() != drag) {
            Execute<IPointerUpHandler>(press_.Get(), [this](IPointerUpHandler& h) { h.OnPointerUp(data_); });
            // Release finds no press owner after this, so it sends neither a second up nor a
            // click.
            press_ = {};
            data_.pointerPress = {};
            eligibleForClick_ = false;
        }
    }
    // In the starting frame OnDrag follows OnBeginDrag at once, with that frame's delta only, not
    // the whole way from the press point. A still pointer sends nothing.
    if (dragging_ && data_.delta != glm::vec2(0))
        Execute<IDragHandler>(drag, [this](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::Release(engine::GameObject* over) {
    engine::GameObject* pressed = press_.Get();
    // The press owner gets its up even when the pointer has left it.
    if (pressed) Execute<IPointerUpHandler>(pressed, [this](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    engine::GameObject* clickReceiver = nullptr;
    FindHandler<IPointerClickHandler>(over, &clickReceiver);
    // Pressed on A and released over B, A gets the up and neither gets a click.
    if (pressed && pressed == clickReceiver && eligibleForClick_) {
        data_.clickCount = 1;
        Execute<IPointerClickHandler>(pressed, [this](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    }
    if (dragging_ && drag_.Get())
        Execute<IEndDragHandler>(drag_.Get(), [this](IEndDragHandler& h) { h.OnEndDrag(data_); });
    // Cleared last, so the up, click and end-drag handlers can still read the press data.
    press_ = {};
    drag_ = {};
    dragging_ = false;
    data_.dragging = false;
    data_.pointerPress = {};
    eligibleForClick_ = false;
}

}  // namespace engine
