/*
 * Plays a user's actions by turning them into pointer frames, which Feed hands to the event system
 * before stepping one frame. The harness remembers where the pointer is and whether it is held, so
 * typing or scrolling carries on from the state the earlier actions left. Frames go through the
 * runner given at construction or, without one, through the component passes called here.
 */
#include "engine/ui/ui_test_harness.hpp"

#include <stdexcept>

#include "engine/core/object.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {
namespace {

// RunStart comes twice so that components added during the fixed steps are started before the
// update pass. Deferred destruction comes last, which keeps objects destroyed during the frame
// around until its passes are done.
void RunComponentFrame(double delta) {
    int fixedSteps = Time::BeginFrame(delta);
    PlayerLoop::RunStart();
    for (int step = 0; step < fixedSteps; ++step) {
        Time::BeginFixedStep(step);
        PlayerLoop::RunFixedUpdate();
    }
    Time::EndFixedSteps();
    PlayerLoop::RunStart();
    PlayerLoop::RunUpdate();
    RoutineScheduler::ResumeAfterUpdate();
    PlayerLoop::RunLateUpdate();
    RoutineScheduler::ResumeEndOfFrame();
    Object::ProcessDeferredDestroys();
}

// Tests the object before its children, so a parent wins over a descendant of the same name.
Ref<GameObject> FindByName(GameObject& object, std::string_view name) {
    if (object.Name() == name) return RefTo(object);
    for (const auto& child : object.Children()) {
        if (GameObject* c = child.Get())
            if (auto found = FindByName(*c, name)) return found;
    }
    return {};
}

}  // namespace

UiTestHarness::UiTestHarness(FrameRunner runner) : runner_(std::move(runner)) {
    // An event system that already exists is borrowed: ownEventSystem_ stays empty and the
    // destructor leaves it alone.
    events_ = EventSystem::Current();
    if (!events_) {
        ownEventSystem_ = GameObject::Create("EventSystem");
        events_ = ownEventSystem_->AddComponent<EventSystem>().Get();
    }
}

UiTestHarness::~UiTestHarness() {
    // Destroyed at once, since no further frame may run to process a deferred destroy.
    if (ownEventSystem_) Object::DestroyImmediate(ownEventSystem_);
}

Ref<GameObject> UiTestHarness::Find(std::string_view path) {
    std::size_t slash = path.find('/');
    for (Scene* scene : SceneManager::LoadedScenes()) {
        const auto& roots = scene->RootGameObjects();
        if (slash == std::string_view::npos) {
            for (const auto& root : roots) {
                if (GameObject* r = root.Get())
                    if (auto found = FindByName(*r, path)) return found;
            }
            continue;
        }
        // "Menu/Panel/Close" splits into the root name "Menu" and the rest, "Panel/Close". When
        // several roots share the name, the search goes on to the next one if the rest is not
        // found below the first.
        std::string_view first = path.substr(0, slash);
        for (const auto& root : roots) {
            GameObject* r = root.Get();
            if (!r || r->Name() != first) continue;
            if (engine::Transform* t = r->Transform().Find(path.substr(slash + 1))) return RefTo(t->GameObject());
        }
    }
    return {};
}

GameObject& UiTestHarness::Get(std::string_view path) {
    auto found = Find(path);
    if (!found) throw std::out_of_range("no UI object at \"" + std::string(path) + "\"");
    return *found;
}

glm::vec2 UiTestHarness::CenterOf(const GameObject& object) {
    auto rect = object.GetComponent<RectTransform>();
    if (!rect) throw std::invalid_argument("\"" + object.Name() + "\" has no RectTransform");
    return rect->ScreenRect().Center();
}

void UiTestHarness::Step(int frames, double deltaSeconds) {
    for (int k = 0; k < frames; ++k) {
        if (runner_) runner_(deltaSeconds);
        else RunComponentFrame(deltaSeconds);
    }
}

PointerFrame UiTestHarness::Pointer() const {
    PointerFrame frame;
    frame.position = position_;
    frame.primaryHeld = held_;
    return frame;
}

void UiTestHarness::Feed(PointerFrame frame) {
    // The current event system can change between actions, for instance with a scene load, so it
    // is looked up again each time.
    if (EventSystem* current = EventSystem::Current()) events_ = current;
    events_->FeedInput(std::move(frame));
    Step();
}

void UiTestHarness::MoveTo(glm::vec2 point) {
    position_ = point;
    Feed(Pointer());
}

void UiTestHarness::Press() {
    held_ = true;
    Feed(Pointer());
}

void UiTestHarness::Release() {
    held_ = false;
    Feed(Pointer());
}

void UiTestHarness::Click(glm::vec2 point) {
    MoveTo(point);
    Press();
    Release();
}

// The frames start empty instead of from Pointer(), so no held mouse state is mixed in. Both use
// touch id 0, which marks them as the same finger.
void UiTestHarness::Tap(glm::vec2 point) {
    position_ = point;
    PointerFrame down;
    down.touches.push_back({0, point, TouchPhase::Began});
    Feed(down);
    PointerFrame up;
    up.touches.push_back({0, point, TouchPhase::Ended});
    Feed(up);
    // After the touch the pointer rests where it was lifted, holding nothing.
    held_ = false;
}

// The whole text arrives in a single frame, not one character per frame.
void UiTestHarness::Type(std::string_view text) {
    PointerFrame frame = Pointer();
    frame.text = std::string(text);
    Feed(std::move(frame));
}

void UiTestHarness::Key(UiKey key) {
    PointerFrame frame = Pointer();
    frame.keys.push_back(key);
    Feed(std::move(frame));
}

void UiTestHarness::Scroll(glm::vec2 point, glm::vec2 notches) {
    position_ = point;
    PointerFrame frame = Pointer();
    frame.scrollDelta = notches;
    Feed(std::move(frame));
}

void UiTestHarness::Drag(glm::vec2 from, glm::vec2 to, int steps) {
    MoveTo(from);
    Press();
    // Going from x = 0 to 100 in 5 steps visits 20, 40, 60, 80 and 100. With zero steps the
    // pointer is released where it was pressed.
    for (int k = 1; k <= steps; ++k) MoveTo(from + (to - from) * (float(k) / float(steps)));
    Release();
}

}  // namespace engine
