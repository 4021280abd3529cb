#pragma once
// Engine objects: textures, meshes, materials, game objects and components all derive from Object
// and are held through Ref<T>. A Ref shares the object's memory (it never dangles), while its
// logical life ends with Destroy: from then on every Ref to it compares equal to nullptr and
// tests false ("a destroyed one counts as none"). Destroy is deferred to the end of the frame
// while the frame loop runs (FrameLoop sets the playing flag) and immediate otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Object;

// A handle to an engine object; null once the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(std::shared_ptr<T> object) : object_(std::move(object)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : object_(other.Shared()) {}

    // The object, or nullptr when there is none or it has been destroyed.
    T* Get() const { return IsAlive() ? object_.get() : nullptr; }
    T* operator->() const { return object_.get(); }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return IsAlive(); }
    bool IsAlive() const;
    // The memory, alive or not (for owners that release what a destroyed object still holds).
    const std::shared_ptr<T>& Shared() const { return object_; }
    void Reset() { object_.reset(); }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return Get() == other.Get();
    }
    bool operator==(std::nullptr_t) const { return !IsAlive(); }

private:
    std::shared_ptr<T> object_;
};

// Casts between handles (nullptr when the object is not a U).
template <class U, class T>
Ref<U> RefCast(const Ref<T>& ref) {
    return Ref<U>(std::dynamic_pointer_cast<U>(ref.Shared()));
}

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::uint64_t InstanceId() const { return instanceId_; }
    bool IsDestroyed() const { return destroyed_; }

    // Destroys `object` at the end of the frame while the loop plays, at once otherwise.
    static void Destroy(const Ref<Object>& object);
    static void DestroyImmediate(const Ref<Object>& object);

    // True while the frame loop runs (deferred destruction applies).
    static bool IsPlaying();
    static void SetPlaying(bool playing);
    // Destroys what Destroy() deferred; called by the frame loop at the end of each frame.
    static void ProcessDeferredDestroys();
    // True while some object waits for the end of the frame to be destroyed.
    static bool HasPendingDestroys();
    // True between Destroy() while playing and the end of the frame.
    bool IsDestroyPending() const { return destroyPending_ && !destroyed_; }
    // Objects made and neither destroyed nor freed yet, on every thread: what a long session
    // keeps alive (tests and leak checks read it).
    static std::size_t LiveCount();

protected:
    Object();
    explicit Object(std::string name);
    // The one override point of destruction, called once: resources free their pixels, buffers
    // and GPU objects here; for components it is the lifecycle moment "destroyed" (called only
    // for components that were awoken).
    virtual void OnDestroy() {}

private:
    // Engine classes (GameObject, Component, Transform) hook their own bookkeeping here; the
    // default simply calls OnDestroy(). Runs after the object already reads as destroyed.
    virtual void Teardown() { OnDestroy(); }
    // A Transform refuses to be destroyed apart from its GameObject.
    virtual bool CanDestroy() const { return true; }
    static void Finish(Object& object);

    std::string name_;
    std::uint64_t instanceId_;
    bool destroyed_ = false;
    bool destroyPending_ = false;
};

template <class T>
bool Ref<T>::IsAlive() const {
    return object_ && !static_cast<const Object*>(object_.get())->IsDestroyed();
}

// A handle to an object that is already owned by a handle (every engine object is).
template <class T>
Ref<T> RefTo(T& object) {
    static_assert(std::is_base_of_v<Object, T>);
    return Ref<T>(std::static_pointer_cast<T>(
        static_cast<Object&>(object).shared_from_this()));
}

// Creates an engine object owned by the returned handle.
template <class T, class... Args>
Ref<T> MakeObject(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>);
    return Ref<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

}  // namespace engine
