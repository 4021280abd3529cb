#pragma once
// A hash of what the world passes would draw this frame: each camera's view, projection,
// viewport, clearing and target; the sky material; every registered mesh renderer's place, mesh,
// material and overrides (with the content version of each texture they read); the lights; the
// reflection probes and the ambient bakes. Two frames with the same hash (and the same UI
// signature) show the same picture, so the frame composer can leave the last one on screen.
// Main thread.

#include <cstdint>

namespace engine {

class FrameSignature {
public:
    static std::uint64_t World(int width, int height);
};

}  // namespace engine
