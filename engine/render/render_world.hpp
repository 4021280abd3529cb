#pragma once
// What is drawn, lit and looked through this frame. Components register here when they become
// active and enabled and leave when they stop (mesh renderers, lights, cameras, reflection probes,
// and the UI's canvases and overlays), so the device and the UI draw from these lists instead of
// walking the scene tree, and an idle frame allocates nothing.
//
// A scene uses it without knowing: add a Camera, MeshRenderer or Light to an object and it is
// drawn from the next frame on; disable it (or its object) and it is gone. The frame composer
// (engine/app) reads Cameras() in depth order for the world passes, the device reads
// MeshRenderers(), Lights() and ReflectionProbes() for each pass, and the UI pass reads
// Canvases() (sort order) and Overlays(). Lists are in enabling order unless said otherwise.
// A class derived from one of these components that overrides OnEnable or OnDisable calls the
// base first. Main thread only.

#include <cstdint>
#include <span>

namespace engine {

class Camera;
class Canvas;
class Light;
class MeshRenderer;
class ReflectionProbe;
class UiOverlay;

class RenderWorld {
public:
    static std::span<MeshRenderer* const> MeshRenderers();
    static std::span<Light* const> Lights();
    // Lowest Depth() first (drawn first); ties in enabling order.
    static std::span<Camera* const> Cameras();
    static std::span<ReflectionProbe* const> ReflectionProbes();
    // Lowest SortOrder() first (drawn first, under the others); ties in enabling order.
    static std::span<Canvas* const> Canvases();
    // Lowest Order() first.
    static std::span<UiOverlay* const> Overlays();

    // --- called by the components on enable and disable ---
    static void Add(MeshRenderer& renderer);
    static void Remove(MeshRenderer& renderer);
    static void Add(Light& light);
    static void Remove(Light& light);
    static void Add(Camera& camera);
    static void Remove(Camera& camera);
    static void Add(ReflectionProbe& probe);
    static void Remove(ReflectionProbe& probe);
    // Canvases and overlays (engine/ui, above this module) bring their order along.
    static void Add(Canvas& canvas, int sortOrder);
    static void SetOrder(Canvas& canvas, int sortOrder);
    static void Remove(Canvas& canvas);
    static void Add(UiOverlay& overlay, int order);
    static void SetOrder(UiOverlay& overlay, int order);
    static void Remove(UiOverlay& overlay);
    // A camera's depth changed: sort again.
    static void CameraOrderChanged();

    // Grows with every registration change (for caches keyed on the lists).
    static std::uint64_t Version();
};

}  // namespace engine
