/*
 * Keeps registered components as raw pointers in static lists and hands them out as spans. Changes
 * that can disturb the order of cameras, canvases or overlays only clear a flag; the next getter
 * call sorts, so several changes cost one sort. Cameras are sorted in place by their own Depth(),
 * while Ordered stores the order number beside each canvas or overlay pointer. Nothing here owns a
 * component, so each must be removed before it dies. A span views the live vector, so adding or
 * removing can invalidate it.
 */
#include "engine/render/render_world.hpp"

#include <algorithm>
#include <vector>

#include "engine/render/camera.hpp"

namespace engine {

namespace {
// Items that carry their order with them (their types live above this module).
template <class T>
struct Ordered {
    std::vector<std::pair<int, T*>> entries;  // in enabling order, then sorted
    // The pointers of entries in sorted order, copied out because a span needs them side by side
    // without the order numbers. Stale while sorted is false.
    std::vector<T*> items;
    bool sorted = true;

    void Add(T& item, int order) {
        // A second Add() keeps the entry and its old order; SetOrder() is the way to change it.
        for (auto& entry : entries)
            if (entry.second == &item) return;
        // Appended last, so the stable sort puts it behind existing entries of equal order.
        entries.emplace_back(order, &item);
        sorted = false;
    }
    void SetOrder(T& item, int order) {
        for (auto& entry : entries)
            if (entry.second == &item && entry.first != order) {
                entry.first = order;
                sorted = false;
            }
    }
    void Remove(T& item) {
        std::erase_if(entries, [&](const auto& entry) { return entry.second == &item; });
        // The remaining entries are still in order, but items holds the removed pointer until
        // Sorted() rebuilds it.
        sorted = false;
    }
    std::span<T* const> Sorted();
};

struct Lists {
    std::vector<MeshRenderer*> renderers;
    std::vector<Light*> lights;
    std::vector<Camera*> cameras;
    std::vector<ReflectionProbe*> probes;
    Ordered<Canvas> canvases;
    Ordered<UiOverlay> overlays;
    bool camerasSorted = true;
    std::uint64_t version = 0;
};

Lists& L() {
    static Lists lists;
    return lists;
}

template <class T>
void AddTo(std::vector<T*>& list, T& item) {
    if (std::find(list.begin(), list.end(), &item) == list.end()) list.push_back(&item);
    // Also counts when the item was already listed, so a new version does not prove that the list
    // differs.
    ++L().version;
}

template <class T>
void RemoveFrom(std::vector<T*>& list, T& item) {
    std::erase(list, &item);
    ++L().version;
}

// Stable insertion sort: the lists are short and almost sorted, and std::stable_sort may take a
// temporary buffer from the heap.
template <class T, class Key>
void SortBy(std::vector<T*>& list, Key key) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        T* item = list[i];
        auto k = key(*item);
        std::size_t j = i;
        // The strict comparison keeps ties in place: with depths 0, 5, 0 the last camera moves
        // past the 5 and stops behind the first 0.
        for (; j > 0 && key(*list[j - 1]) > k; --j) list[j] = list[j - 1];
        list[j] = item;
    }
}
template <class T>
std::span<T* const> Ordered<T>::Sorted() {
    if (!sorted) {
        // Stable insertion sort, by hand: std::stable_sort may allocate.
        for (std::size_t i = 1; i < entries.size(); ++i) {
            auto entry = entries[i];
            std::size_t j = i;
            for (; j > 0 && entries[j - 1].first > entry.first; --j) entries[j] = entries[j - 1];
            entries[j] = entry;
        }
        // clear() keeps the capacity, so refilling allocates only when the list has outgrown its
        // earlier size.
        items.clear();
        for (const auto& entry : entries) items.push_back(entry.second);
        sorted = true;
    }
    return items;
}
}  // namespace

std::span<MeshRenderer* const> RenderWorld::MeshRenderers() { return L().renderers; }
std::span<Light* const> RenderWorld::Lights() { return L().lights; }

std::span<Camera* const> RenderWorld::Cameras() {
    auto& l = L();
    if (!l.camerasSorted) {
        SortBy(l.cameras, [](const Camera& c) { return c.Depth(); });
        l.camerasSorted = true;
    }
    return l.cameras;
}

std::span<ReflectionProbe* const> RenderWorld::ReflectionProbes() { return L().probes; }

std::span<Canvas* const> RenderWorld::Canvases() { return L().canvases.Sorted(); }
std::span<UiOverlay* const> RenderWorld::Overlays() { return L().overlays.Sorted(); }

void RenderWorld::Add(MeshRenderer& renderer) { AddTo(L().renderers, renderer); }
void RenderWorld::Remove(MeshRenderer& renderer) { RemoveFrom(L().renderers, renderer); }
void RenderWorld::Add(Light& light) { AddTo(L().lights, light); }
void RenderWorld::Remove(Light& light) { RemoveFrom(L().lights, light); }
void RenderWorld::Add(Camera& camera) {
    AddTo(L().cameras, camera);
    // The new camera sits at the end whatever its depth, so the next Cameras() call has to sort.
    L().camerasSorted = false;
}
// Erasing leaves the other cameras in their order, so camerasSorted keeps its value.
void RenderWorld::Remove(Camera& camera) { RemoveFrom(L().cameras, camera); }
void RenderWorld::Add(ReflectionProbe& probe) { AddTo(L().probes, probe); }
void RenderWorld::Remove(ReflectionProbe& probe) { RemoveFrom(L().probes, probe); }
void RenderWorld::Add(Canvas& canvas, int sortOrder) {
    L().canvases.Add(canvas, sortOrder);
    ++L().version;
}
// Changes only the drawing order; Version() stays the same because no canvas joins or leaves.
void RenderWorld::SetOrder(Canvas& canvas, int sortOrder) { L().canvases.SetOrder(canvas, sortOrder); }
void RenderWorld::Remove(Canvas& canvas) {
    L().canvases.Remove(canvas);
    ++L().version;
}
void RenderWorld::Add(UiOverlay& overlay, int order) {
    L().overlays.Add(overlay, order);
    ++L().version;
}
void RenderWorld::SetOrder(UiOverlay& overlay, int order) { L().overlays.SetOrder(overlay, order); }
void RenderWorld::Remove(UiOverlay& overlay) {
    L().overlays.Remove(overlay);
    ++L().version;
}

void RenderWorld::CameraOrderChanged() { L().camerasSorted = false; }

std::uint64_t RenderWorld::Version() { return L().version; }

}  // namespace engine
