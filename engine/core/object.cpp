/*
 * Gives objects their ids and carries out their destruction, at once or queued. Each path ends in
 * Finish, which acts once per object; Destroy while playing only marks the object and queues an
 * owning pointer, and ProcessDeferredDestroys later drains that queue. The counters are atomic,
 * while the queue and the playing flag are plain state shared by these functions.
 */
#include "engine/core/object.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/async/unhandled_error.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {
std::atomic<std::uint64_t> nextInstanceId{1};
std::atomic<std::int64_t> liveObjects{0};
bool playing = false;
std::vector<std::shared_ptr<Object>>& Deferred() {
    static std::vector<std::shared_ptr<Object>> deferred;
    return deferred;
}
}  // namespace

Object::Object() : instanceId_(nextInstanceId++) { ++liveObjects; }
Object::Object(std::string name) : name_(std::move(name)), instanceId_(nextInstanceId++) { ++liveObjects; }

Object::~Object() {
    // Finish already counted a destroyed object out, so freeing its memory must not count it
    // again.
    if (!destroyed_) --liveObjects;
}

std::size_t Object::LiveCount() { return static_cast<std::size_t>(std::max<std::int64_t>(liveObjects.load(), 0)); }

void Object::Destroy(const Ref<Object>& object) {
    if (!object) return;
    if (!playing) {
        DestroyImmediate(object);
        return;
    }
    if (object->destroyPending_) return;
    if (!object->CanDestroy()) return;
    object->destroyPending_ = true;
    Deferred().push_back(object.Shared());
}

void Object::DestroyImmediate(const Ref<Object>& object) {
    if (!object) return;
    Finish(*object);
}

void Object::Finish(Object& object) {
    if (object.destroyed_ || !object.CanDestroy()) return;
    auto keep = object.shared_from_this();  // owners drop their handles during teardown
    // Set before Teardown, so a nested destroy of the same object returns at the check above.
    object.destroyed_ = true;
    --liveObjects;
    try {
        object.Teardown();
    } catch (...) {
        Log::Exception(std::current_exception(), "destruction of \"" + object.Name() + "\"");
    }
}

bool Object::HasPendingDestroys() { return !Deferred().empty(); }

bool Object::IsPlaying() { return playing; }
void Object::SetPlaying(bool value) { playing = value; }

void Object::ProcessDeferredDestroys() {
    // Destroying one object may defer more (children, components): run until none are left.
    while (!Deferred().empty()) {
        // Moved out first: Finish may push to the queue, which would invalidate this loop's
        // iterators.
        auto batch = std::move(Deferred());
        Deferred().clear();
        for (auto& object : batch) Finish(*object);
    }
}

}  // namespace engine
