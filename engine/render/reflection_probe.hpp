#pragma once
// Captures the surroundings into a cube map for reflections. The screen switches probes to
// real-time and asks for one render with RenderProbe(); the device takes the request when it
// draws the next frame (TakeRenderRequest) and renders the probe then.

#include <cstdint>

#include "engine/core/component.hpp"

namespace engine {

enum class ReflectionProbeMode { Baked, Realtime, Custom };
enum class ReflectionProbeRefreshMode { OnAwake, EveryFrame, ViaScripting };

class ReflectionProbe : public Component {
public:
    ReflectionProbeMode Mode() const { return mode_; }
    void SetMode(ReflectionProbeMode mode) { mode_ = mode; }
    ReflectionProbeRefreshMode RefreshMode() const { return refreshMode_; }
    void SetRefreshMode(ReflectionProbeRefreshMode mode) { refreshMode_ = mode; }

    // Asks for one render; returns the number of the request (1, 2, ...).
    int RenderProbe();
    // Requests made so far.
    int RenderRequests() const { return requests_; }
    // True once per request not yet taken; for the device.
    bool TakeRenderRequest();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    ReflectionProbeMode mode_ = ReflectionProbeMode::Baked;
    ReflectionProbeRefreshMode refreshMode_ = ReflectionProbeRefreshMode::OnAwake;
    int requests_ = 0;
    int taken_ = 0;
};

}  // namespace engine
